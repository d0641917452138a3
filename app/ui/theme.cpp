/*
 * Holds the look of the program: role colours, the palette, fonts, highlight formats and small
 * factories for themed widgets. A role reaches a widget in two steps: setRole() stores it as
 * dynamic properties, and the style sheet that applyTheme() loads turns those into colours. The
 * palette takes its highlight and placeholder colours from the same roleColour() table.
 * roleButton(), roleLabel() and actionBar() all go through setRole(), so a widget made before or
 * after the sheet is loaded carries the same properties.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

using namespace Qt::StringLiterals;

// The resources are compiled into a static library, so they are registered by hand.
// Q_INIT_RESOURCE may not stand inside a namespace.
static void initThemeResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace verindo {

namespace {

// These strings are the property values that setRole() stores for the style sheet to match, so
// renaming one here means changing its selector too.
QString roleName(Role role)
{
    switch (role) {
    case Role::Primary:
        return u"primary"_s;
    case Role::Secondary:
        return u"secondary"_s;
    case Role::Success:
        return u"success"_s;
    case Role::Info:
        return u"info"_s;
    case Role::Danger:
        return u"danger"_s;
    }
    return {};
}

QPalette cosmoPalette()
{
    const QColor background(0xff, 0xff, 0xff);
    const QColor text(0x37, 0x3a, 0x3c);
    QPalette palette;
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::AlternateBase, QColor(0xf8, 0xf9, 0xfa));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0xf8, 0xf9, 0xfa));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, roleColour(Role::Primary));
    palette.setColor(QPalette::HighlightedText, background);
    palette.setColor(QPalette::ToolTipBase, text);
    palette.setColor(QPalette::ToolTipText, background);
    palette.setColor(QPalette::PlaceholderText, roleColour(Role::Secondary));
    // setColor() without a group writes the active, inactive and disabled groups alike, so these
    // greys must come after the general colours or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0xad, 0xb5, 0xbd));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0xad, 0xb5, 0xbd));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xad, 0xb5, 0xbd));
    return palette;
}

} // namespace

QColor roleColour(Role role)
{
    switch (role) {
    case Role::Primary:
        return QColor(0x27, 0x80, 0xe3);
    case Role::Secondary:
        return QColor(0x7e, 0x80, 0x81);
    case Role::Success:
        return QColor(0x3f, 0xb6, 0x18);
    case Role::Info:
        return QColor(0x99, 0x54, 0xbb);
    case Role::Danger:
        return QColor(0xff, 0x00, 0x39);
    }
    // Reached only by a value outside the enumerators; the result is then an invalid QColor.
    return {};
}

void setRole(QWidget *widget, Role role, bool outline)
{
    widget->setProperty("role", roleName(role));
    widget->setProperty("outline", outline);
    // A style sheet reads dynamic properties when it polishes; a widget already polished is
    // polished again so that a later change of role shows.
    if (widget->testAttribute(Qt::WA_WState_Polished)) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
}

QPushButton *roleButton(const QString &text, Role role, bool outline, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    setRole(button, role, outline);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel *roleLabel(const QString &text, Role role, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    setRole(label, role);
    return label;
}

void fitToRemainingWidth(QLabel *label)
{
    label->setWordWrap(true);
    // With Ignored the layout disregards the label's width hint, which would otherwise grow with
    // its text.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QWidget *actionBar(QWidget *parent, const QMargins &margins, std::initializer_list<BarButton> buttons,
                    const QString &statusName, QLabel *&status)
{
    auto *bar = new QWidget(parent);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(margins);
    layout->setSpacing(8);
    for (const BarButton &action : buttons) {
        auto *button = roleButton(action.text, action.role, action.outline, bar);
        button->setObjectName(action.name);
        // The connection keeps its own copy of the command, since the list lives only for this
        // call, and ends when bar is destroyed. The command must not be empty: calling an empty
        // std::function throws.
        QObject::connect(button, &QPushButton::clicked, bar, action.command);
        layout->addWidget(button);
    }
    // Adds to the layout's spacing: 8 + 2 = 10 pixels between the last button and the status
    // label.
    layout->addSpacing(2);
    status = roleLabel(QString(), Role::Secondary, bar);
    status->setObjectName(statusName);
    fitToRemainingWidth(status);
    // The buttons have stretch 0, so all the spare width goes to the label.
    layout->addWidget(status, 1);
    return bar;
}

void applyTheme(QApplication &app)
{
    app.setStyle(QStyleFactory::create(u"Fusion"_s));
    app.setPalette(cosmoPalette());
    QFont font = app.font();
    font.setFamilies(
        {u"Segoe UI"_s, u"Meiryo UI"_s, u"Yu Gothic UI"_s, u"Yu Gothic"_s, u"Noto Sans CJK JP"_s, u"Noto Sans"_s});
    font.setPointSize(10);
    app.setFont(font);
    // Must run before the sheet is opened, as the ":/" path is found only once the resources are
    // registered.
    initThemeResources();
    QFile sheet(u":/theme.qss"_s);
    // If the sheet cannot be opened, the style, palette and font set above still apply.
    if (sheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

QFont textPaneFont()
{
    // A default QFont starts from the application font, so attributes not set here follow it.
    QFont font;
    font.setFamilies({u"メイリオ"_s, u"Meiryo"_s, u"Yu Gothic UI"_s, u"Yu Gothic"_s, u"Noto Sans CJK JP"_s});
    font.setPointSize(10);
    return font;
}

TagColours detectedColours()
{
    return {QColor(0xFF, 0xE0, 0x82), QColor(0x4E, 0x34, 0x2E)};
}

TagColours pseudoColours()
{
    return {QColor(0xB3, 0xE5, 0xFC), QColor(0x0D, 0x47, 0xA1)};
}

QTextCharFormat tagFormat(const TagColours &colours)
{
    // Only the two colours are set, so the format carries no font properties of its own.
    QTextCharFormat format;
    format.setBackground(colours.background);
    format.setForeground(colours.foreground);
    return format;
}

} // namespace verindo
