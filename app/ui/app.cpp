#include "ui/app.h"

#include "ui/about_tab.h"
#include "ui/dialogs.h"
#include "ui/error_guard.h"
#include "ui/mask_tab.h"
#include "ui/restore_tab.h"
#include "ui/settings_tab.h"

#include "documents/file_io.h"
#include "engine/error.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

const QSize NORMAL_SIZE(1100, 720);
const QSize SMALLEST_SIZE(900, 600);

} // namespace

AppFiles app_files(const QString &app_dir)
{
    const QDir dir(app_dir);
    return {dir.filePath(u"settings.json"_s), dir.filePath(u"app_icon.ico"_s)};
}

App::App(const AppFiles &files, std::unique_ptr<Dialogs> dialogs, QWidget *parent)
    : QMainWindow(parent), files_(files), dialogs_(std::move(dialogs))
{
    if (!dialogs_)
        dialogs_ = std::make_unique<QtDialogs>(this);
    setObjectName(u"app"_s);
    setWindowTitle(u"Verindo v1.0"_s);
    resize(NORMAL_SIZE);
    setMinimumSize(SMALLEST_SIZE);
    set_icon();
    load_settings();
    // Leftovers of saves a crash cut off, in the folders this window saves into by itself.
    removeStaleStaging(QFileInfo(files_.settings_file).absolutePath());
    removeStaleStaging(key_mgr_.key_dir());
    build_ui();
}

App::~App() = default;

void App::showEvent(QShowEvent *event)
{
    // Fitted when first shown, on the screen it is shown on, before the window system places it.
    if (!fitted_) {
        fitted_ = true;
        fit_into_screen();
    }
    QMainWindow::showEvent(event);
}

void App::fit_into_screen()
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                   frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
    // Before the window system has framed the window its frame is unknown: a title bar is allowed for.
    if (frame.isNull())
        frame.setTop(style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
    const QRect available = screen->availableGeometry();
    const QSize room = available.size().shrunkBy(frame);
    setMinimumSize(SMALLEST_SIZE.boundedTo(room));
    resize(NORMAL_SIZE.boundedTo(room));
    if (NORMAL_SIZE.boundedTo(room) != NORMAL_SIZE)
        move(available.topLeft());
}

void App::set_icon()
{
    // A missing or unusable icon file leaves the default icon; it never stops the start. Its bytes are
    // read as every file is, so a pipe in its place is not waited on.
    QByteArray bytes;
    try {
        bytes = readFileBytes(files_.icon_file, qint64(16) << 20);
    } catch (const Error &) {
        return;
    }
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    QIcon icon;
    for (int i = 0; i < std::max(reader.imageCount(), 1) && reader.jumpToImage(i); ++i) {
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    if (icon.availableSizes().isEmpty())
        return;
    setWindowIcon(icon);
}

void App::load_settings()
{
    settings_ = load_settings_file(files_.settings_file, QDir::toNativeSeparators(DEFAULT_KEY_DIR()));
    saved_ = settings_;
    key_mgr_.set_key_dir(key_dir_from_text(QString::fromStdString(settings_["key_dir"].get<std::string>())));
}

void App::save_settings()
{
    settings_ = save_settings_changes(files_.settings_file, saved_, settings_,
                                      QDir::toNativeSeparators(DEFAULT_KEY_DIR()));
    saved_ = settings_;
}

void App::build_ui()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 6);
    auto *nb = new QTabWidget(central);
    nb->setObjectName(u"notebook"_s);
    nb->setDocumentMode(false);
    layout->addWidget(nb);
    setCentralWidget(central);

    // The pages exist, in their order, before any of them is filled.
    f_mask_ = new MaskTab(engine_, key_mgr_, *dialogs_);
    f_decrypt_ = new RestoreTab(engine_, key_mgr_, *dialogs_);
    // Applying a key folder relists the restore tab's keys; profiles read and set the masking
    // tab's options column.
    SettingsTab::Links links;
    links.save_settings = [this] { save_settings(); };
    links.refresh_keys = [this] { f_decrypt_->refresh_keys(); };
    links.current_state = [this] { return current_state(*f_mask_); };
    links.apply_state = [this](const ProfileState &state) { apply_state(*f_mask_, state); };
    f_settings_ = new SettingsTab(settings_, key_mgr_, *dialogs_, std::move(links));
    f_about_ = new AboutTab;
    nb->addTab(f_mask_, u"  仮名化  "_s);
    nb->addTab(f_decrypt_, u"  復号  "_s);
    nb->addTab(f_settings_, u"  設定  "_s);
    nb->addTab(f_about_, u"  About  "_s);

    nb_ = nb;
    connect(nb_, &QTabWidget::currentChanged, this, &App::on_tab_changed);
}

void App::on_tab_changed(int index)
{
    if (nb_->widget(index) != f_decrypt_)
        return;
    guarded(*dialogs_, [this] { f_decrypt_->refresh_keys(); });
}

} // namespace verindo
