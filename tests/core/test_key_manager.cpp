/*
 * Checks the CSV key files that KeyManager saves, loads and lists, using real files in a temporary
 * folder. Most tests build a Mapping from value and token pairs, save it, and then compare the
 * bytes on disk or the mapping loaded back; the loading tests write the bytes themselves. Expected
 * failures pass through errorOf, which turns a thrown Error into its message so that the path
 * named in it can be checked. The folder is replaced before each test function and data row, so no
 * files carry over. The program's own main() must ask for the application folder before it creates
 * the application object, because one test compares the two answers.
 */
#include "documents/app_folder.h"
#include "documents/key_manager.h"
#include "engine/error.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

using Pairs = QList<std::pair<QString, QString>>; // original value, token

// Pairs go in by list order, which the exact-bytes test relies on when it expects rows in that
// same order.
Mapping mappingOf(const Pairs &pairs)
{
    Mapping mapping;
    for (const auto &[value, token] : pairs)
        mapping.insert(value, token);
    return mapping;
}

// A file that cannot be opened reads as empty. The callers compare with non-empty bytes, so a
// missing file still fails their checks.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Replaces earlier content. The file is closed when the function returns, so the bytes can be read
// by path afterwards.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The error message of calling f, or an empty string when it did not throw.
template <typename F> QString errorOf(F &&f)
{
    // Only Error becomes text; another exception type passes through and is not mistaken for the
    // expected failure.
    try {
        f();
    } catch (const Error &error) {
        return error.message();
    }
    return QString();
}

const QByteArray BOM = "\xEF\xBB\xBF";
// Uses BOM, so it must stay below it: objects in one source file are initialised in the order of
// their definition.
const QByteArray HEADER = BOM + QStringLiteral("仮名,元の値,変換日時\r\n").toUtf8();

// The current time cut to whole seconds, as the names and the save time carry it.
QDateTime nowToTheSecond()
{
    QDateTime now = QDateTime::currentDateTime();
    return now.addMSecs(-now.time().msec());
}

// True when text, read with format, is a time from before to after.
bool isTimeBetween(const QString &text, const QString &format, const QDateTime &before, const QDateTime &after)
{
    // Text that does not fit the format gives an invalid time, which is rejected before the
    // comparison. Both bounds count as inside.
    const QDateTime time = QDateTime::fromString(text, format);
    return time.isValid() && time >= before && time <= after;
}

// The text of the last data row's third field: the save time.
QString saveTimeOf(const QByteArray &bytes)
{
    // The match runs from the last comma to the final line end, so commas inside quoted values
    // earlier in the row do no harm. Without a match the result is empty.
    static const QRegularExpression lastField(QStringLiteral(",([^,]*)\r\n$"));
    return lastField.match(QString::fromUtf8(bytes)).captured(1);
}

} // namespace

class TestKeyManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void defaultFolderIsKeysBesideTheExecutable();

    // QTest runs a slot ending in _data first, then the slot of the same name without the ending
    // once per row. Renaming one means renaming the other.
    void savedFileHasExactBytes_data();
    void savedFileHasExactBytes();
    void saveNamesTheFileFromSourceAndTime_data();
    void saveNamesTheFileFromSourceAndTime();
    void roundTripKeepsTrickyValues_data();
    void roundTripKeepsTrickyValues();
    void saveCreatesMissingParentFolders();
    void saveIntoFolderBlockedByFileFailsAndWritesNothing();
    void relativeKeyFolderFollowsCurrentDirectory();

    void saveNeverReplacesAnExistingKeyFile();
    void savesWithinOneSecondKeepBothFiles();
    void failedWriteLeavesNoFile();
    void valueUtf8CannotHoldFailsTheSave();

    void loadReadsByRules_data();
    void loadReadsByRules();
    void loadFailsWithoutPartialMapping_data();
    void loadFailsWithoutPartialMapping();

    void listKeysNewestFirst();
    void listKeysOfMissingOrUnreadableFolderIsEmpty();

private:
    // A fresh folder for every test function and data row.
    std::unique_ptr<QTemporaryDir> dir_;
    // Only joins the path and creates nothing, so tests can also name files that must not exist.
    QString inDir(const QString &name) const { return dir_->filePath(name); }
};

// Set by main() before the application object exists, to compare both ways of finding the folder.
static QString folderBeforeApplication;

void TestKeyManager::init()
{
    // The new folder is made before the old one is released, and releasing it deletes that folder
    // with its files.
    dir_ = std::make_unique<QTemporaryDir>();
    // A failed check in init() makes QTest skip the test function, so nothing runs against an
    // unusable folder.
    QVERIFY(dir_->isValid());
}

void TestKeyManager::defaultFolderIsKeysBesideTheExecutable()
{
    // The first value was taken without an application object. Agreement with Qt's answer shows
    // that the folder can be looked up that early.
    QCOMPARE(folderBeforeApplication, QCoreApplication::applicationDirPath());
    QCOMPARE(application_folder(), QCoreApplication::applicationDirPath());
    QCOMPARE(DEFAULT_KEY_DIR(), QCoreApplication::applicationDirPath() + QStringLiteral("/keys"));
    QCOMPARE(KeyManager().key_dir(), DEFAULT_KEY_DIR());
}

void TestKeyManager::savedFileHasExactBytes_data()
{
    QTest::addColumn<Pairs>("pairs");
    // A placeholder is needed because the save time is known only after the save.
    QTest::addColumn<QString>("rows"); // data rows, with %T for the save time

    QTest::newRow("empty mapping: header only") << Pairs {} << QString();
    QTest::newRow("comma quoted") << Pairs { { u"1,000円"_s, u"≪仮$-001≫"_s } } << u"≪仮$-001≫,\"1,000円\",%T\r\n"_s;
    QTest::newRow("double quote doubled")
        << Pairs { { u"彼は\"至急\"と"_s, u"≪仮X-001≫"_s } } << u"≪仮X-001≫,\"彼は\"\"至急\"\"と\",%T\r\n"_s;
    // The line feed inside the value must not turn into CR LF, although the rows themselves end
    // that way.
    QTest::newRow("lone LF kept bare inside quotes")
        << Pairs { { u"東京都\n港区"_s, u"≪仮A-001≫"_s } } << u"≪仮A-001≫,\"東京都\n港区\",%T\r\n"_s;
    QTest::newRow("CR quoted") << Pairs { { u"a\rb"_s, u"≪仮X-001≫"_s } } << u"≪仮X-001≫,\"a\rb\",%T\r\n"_s;
    QTest::newRow("surrounding spaces written bare")
        << Pairs { { u" 青葉 "_s, u"≪仮N-001≫"_s } } << u"≪仮N-001≫, 青葉 ,%T\r\n"_s;
    QTest::newRow("empty value written bare") << Pairs { { QString(), u"≪仮X-001≫"_s } } << u"≪仮X-001≫,,%T\r\n"_s;
    // The tokens run 002, 001 and then another kind, so sorting the rows by token or by value
    // would fail here.
    QTest::newRow("mapping order, one save time")
        << Pairs { { u"山田"_s, u"≪仮N-002≫"_s }, { u"佐藤"_s, u"≪仮N-001≫"_s }, { u"a@b.jp"_s, u"≪仮M-001≫"_s } }
        << u"≪仮N-002≫,山田,%T\r\n≪仮N-001≫,佐藤,%T\r\n≪仮M-001≫,a@b.jp,%T\r\n"_s;
}

void TestKeyManager::savedFileHasExactBytes()
{
    QFETCH(Pairs, pairs);
    QFETCH(QString, rows);
    KeyManager keys(dir_->path());

    // The lower bound is cut because the file holds whole seconds: a save at 10:00:00.700 is
    // written as 10:00:00, which would lie before an uncut bound of 10:00:00.650. The upper bound
    // needs no cut.
    const QDateTime before = nowToTheSecond();
    const QByteArray bytes = readAll(keys.save_key(mappingOf(pairs), u"見積書"_s));
    const QDateTime after = QDateTime::currentDateTime();

    // Without data rows saveTimeOf would return the heading 変換日時, so this case ends here.
    if (pairs.isEmpty()) {
        // 3 bytes of byte-order mark, 27 for nine Japanese characters, 2 commas and CR LF make 34.
        QCOMPARE(bytes.size(), 34);
        QCOMPARE(bytes, HEADER);
        return;
    }
    const QString saveTime = saveTimeOf(bytes);
    QVERIFY2(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(saveTime).hasMatch(),
        qPrintable(saveTime));
    QVERIFY(isTimeBetween(saveTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"), before, after));
    // Each %T gets the time found in the last row, so rows saved with differing times would not
    // match.
    QCOMPARE(bytes, HEADER + QString(rows).replace(u"%T"_s, saveTime).toUtf8());
}

void TestKeyManager::saveNamesTheFileFromSourceAndTime_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("safe");

    QTest::newRow("brackets dropped") << u"見積書(最終)"_s << u"見積書最終"_s;
    QTest::newRow("kanji kept") << u"仮名化"_s << u"仮名化"_s;
    QTest::newRow("middle dot dropped, full-width digit kept") << u"営業部・第２課"_s << u"営業部第２課"_s;
    QTest::newRow("separators and wildcards dropped, ends trimmed") << u" a/b:c*d "_s << u"abcd"_s;
    QTest::newRow("dots, low lines, hyphens kept at the ends") << u"-.x.-"_s << u"-.x.-"_s;
    QTest::newRow("Windows-forbidden characters dropped") << u"a\\b<c>d|e?f\"g"_s << u"abcdefg"_s;
    // Only the plain space survives inside a name; the ideographic space and the tab are removed.
    QTest::newRow("inner space kept, other white space dropped")
        << u"青葉 商事\u3000本社\tA"_s << u"青葉 商事本社A"_s;
    QTest::newRow("letters and numbers beyond ASCII") << u"ー々〇①Ⅻ½²_𠮟"_s << u"ー々〇①Ⅻ½²_𠮟"_s;
    // The mark is removed as a character of its own. Composing the text first would give が instead
    // of か.
    QTest::newRow("combining mark dropped") << u"か\u3099"_s << u"か"_s;
    // When no usable character remains, the name falls back to "file", so the part before the time
    // is not empty.
    QTest::newRow("spaces only") << u"   "_s << u"file"_s;
    QTest::newRow("empty") << QString() << u"file"_s;
    QTest::newRow("punctuation only") << u"（・）/\\"_s << u"file"_s;
    // The whole name fits 255 bytes (Linux) and 255 UTF-16 units (Windows), room left for "_2": 227 for
    // the safe name. Shorter names stay whole; longer ones are cut between characters.
    QTest::newRow("75 kanji, 225 bytes, stay whole") << u"漢"_s.repeated(75) << u"漢"_s.repeated(75);
    // A kanji takes 3 bytes in UTF-8: 75 make 225, and one more would make 228, past the limit of
    // 227.
    QTest::newRow("100 kanji cut to 75") << u"漢"_s.repeated(100) << u"漢"_s.repeated(75);
    // 227 bytes plus 24 for the time and "_key.csv" make 251, which leaves four for a suffix as
    // long as "_999".
    QTest::newRow("227 ASCII letters stay whole") << u"a"_s.repeated(227) << u"a"_s.repeated(227);
    QTest::newRow("300 ASCII letters cut to 227") << u"a"_s.repeated(300) << u"a"_s.repeated(227);
    // Each character takes 4 bytes, so 56 make 224 and 57 would make 228. Each is also two UTF-16
    // units, and a cut between them would leave half a character.
    QTest::newRow("characters outside the BMP never split") << u"𠮟"_s.repeated(100) << u"𠮟"_s.repeated(56);
}

void TestKeyManager::saveNamesTheFileFromSourceAndTime()
{
    QFETCH(QString, source);
    QFETCH(QString, safe);
    KeyManager keys(dir_->path());

    const QDateTime before = nowToTheSecond();
    const QString path = keys.save_key(Mapping(), source);
    const QDateTime after = QDateTime::currentDateTime();

    const QFileInfo info(path);
    QCOMPARE(info.absolutePath(), QFileInfo(dir_->path()).absoluteFilePath());
    QVERIFY(info.isFile());
    // The folder is new, so this first save gets no number suffix and the pattern need not allow
    // for one.
    const QRegularExpressionMatch name
        = QRegularExpression(QStringLiteral("^(.*)_(\\d{8}_\\d{6})_key\\.csv$")).match(info.fileName());
    QVERIFY2(name.hasMatch(), qPrintable(info.fileName()));
    QCOMPARE(name.captured(1), safe);
    QVERIFY(isTimeBetween(name.captured(2), QStringLiteral("yyyyMMdd_HHmmss"), before, after));
    // A second save in the same second takes the name with "_2", which must fit as well.
    const QString second = QFileInfo(keys.save_key(Mapping(), source)).fileName();
    // If the clock has moved to the next second, the second name has no suffix; these checks hold
    // either way. Bytes and UTF-16 units are both measured because file systems count differently.
    for (const QString &fileName : {info.fileName(), second}) {
        QVERIFY2(fileName.toUtf8().size() <= 255 && fileName.size() <= 255, qPrintable(fileName));
        QVERIFY(QFileInfo(QDir(dir_->path()).filePath(fileName)).isFile());
    }
}

void TestKeyManager::roundTripKeepsTrickyValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("loaded");

    QTest::newRow("comma") << u"1,000円"_s << u"1,000円"_s;
    QTest::newRow("quotes, also at the start") << u"\"株式会社\" \"\""_s << u"\"株式会社\" \"\""_s;
    QTest::newRow("LF, CR LF and lone CR inside") << u"一\n二\r\n三\r四"_s << u"一\n二\r\n三\r四"_s;
    QTest::newRow("comma, quote and LF together") << u"a,\"b\"\n,c"_s << u"a,\"b\"\n,c"_s;
    // The one row where the two columns differ: the value is saved with its white space, and
    // loading strips it.
    QTest::newRow("surrounding white space stripped on load") << u"\u3000 青葉\t\n"_s << u"青葉"_s;
    // Only the first row counts as the header, so the same text further down must load as data.
    QTest::newRow("header text as value") << u"仮名,元の値,変換日時"_s << u"仮名,元の値,変換日時"_s;
    QTest::newRow("outside the BMP") << u"𠮟る😀"_s << u"𠮟る😀"_s;
    // Only a mark at the start of the file is an encoding sign; inside a value it is text and must
    // stay.
    QTest::newRow("byte-order mark character inside") << u"a\uFEFFb"_s << u"a\uFEFFb"_s;
}

void TestKeyManager::roundTripKeepsTrickyValues()
{
    QFETCH(QString, value);
    QFETCH(QString, loaded);
    KeyManager keys(dir_->path());
    // Neighbours on both sides show that a tricky value neither eats nor splits rows.
    const Mapping saved
        = mappingOf({ { u"前"_s, u"≪仮X-001≫"_s }, { value, u"≪仮X-002≫"_s }, { u"後"_s, u"≪仮X-003≫"_s } });
    const Mapping expected
        = mappingOf({ { u"前"_s, u"≪仮X-001≫"_s }, { loaded, u"≪仮X-002≫"_s }, { u"後"_s, u"≪仮X-003≫"_s } });
    QCOMPARE(keys.load_key(keys.save_key(saved, u"x"_s)), expected);
}

void TestKeyManager::saveCreatesMissingParentFolders()
{
    const QString keyDir = inDir(u"a/b/キー"_s);
    KeyManager keys(keyDir);
    const Mapping mapping = mappingOf({ { u"青葉"_s, u"≪仮N-001≫"_s } });
    const QString path = keys.save_key(mapping, u"x"_s);
    QVERIFY(QFileInfo(keyDir).isDir());
    QCOMPARE(keys.load_key(path), mapping);
    // The listing must spell the path exactly as save_key returned it, so callers can compare the
    // two as strings.
    QCOMPARE(keys.list_keys(), QStringList { path });
#ifdef Q_OS_UNIX
    // The key folder and its files are the owner's alone.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(keyDir).permissions() & others, QFileDevice::Permissions());
    // On Unix a folder can be entered only with the execute right, so the owner must keep it.
    QVERIFY(QFileInfo(keyDir).permissions() & QFileDevice::ExeOwner);
    QCOMPARE(QFileInfo(path).permissions() & others, QFileDevice::Permissions());
#endif
}

void TestKeyManager::saveIntoFolderBlockedByFileFailsAndWritesNothing()
{
    const QString blocker = inDir(u"keys"_s);
    QVERIFY(writeBytes(blocker, "not a folder"));
    // Tries the blocking file itself as the key folder, then a folder below it; neither can be
    // created.
    for (const QString &keyDir : { blocker, blocker + u"/below"_s }) {
        KeyManager keys(keyDir);
        const QString message = errorOf([&] { keys.save_key(mappingOf({ { u"v"_s, u"≪仮X-001≫"_s } }), u"x"_s); });
        QVERIFY2(message.contains(QDir::toNativeSeparators(keyDir)), qPrintable(message));
    }
    QCOMPARE(readAll(blocker), QByteArray("not a folder"));
    // Hidden entries are included so that a leftover temporary file would show up too.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { u"keys"_s });
}

void TestKeyManager::relativeKeyFolderFollowsCurrentDirectory()
{
    // The current directory belongs to the whole process. It is set back before the checks on the
    // results, because a failed QVERIFY leaves the function at once; errorOf keeps a throw from
    // skipping that step.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_->path()));
    KeyManager keys(u"rel/keys"_s);
    QString path;
    QString message = errorOf([&] { path = keys.save_key(Mapping(), u"x"_s); });
    const QStringList listed = keys.list_keys();
    QVERIFY(QDir::setCurrent(previous));

    QVERIFY2(message.isEmpty(), qPrintable(message));
    // The returned path stays relative, as the folder was given, so inDir() is needed below to
    // find the file once the directory is back.
    QVERIFY(path.startsWith(u"rel/keys/"_s));
    QCOMPARE(listed, QStringList { path });
    QVERIFY(QFileInfo(inDir(path)).isFile());
}

void TestKeyManager::saveNeverReplacesAnExistingKeyFile()
{
    KeyManager keys(dir_->path());
    // Occupy the names of the next few seconds, plain and with the first suffix, so the save
    // meets a taken name whenever it reads the clock.
    const QDateTime start = nowToTheSecond();
    QStringList occupied;
    // Ten names in all: with a start at 10:00:00, the plain and "_2" names for 10:00:00 to
    // 10:00:04. The save must fall within these five seconds to end up with "_3".
    for (int s = 0; s < 5; ++s) {
        const QString stem = u"見積書_"_s + start.addSecs(s).toString(QStringLiteral("yyyyMMdd_HHmmss"));
        occupied << inDir(stem + u"_key.csv"_s) << inDir(stem + u"_2_key.csv"_s);
    }
    for (const QString &path : occupied)
        QVERIFY(writeBytes(path, "earlier key"));

    const Mapping mapping = mappingOf({ { u"青葉"_s, u"≪仮N-001≫"_s } });
    const QString path = keys.save_key(mapping, u"見積書"_s);

    QVERIFY2(QRegularExpression(QStringLiteral("^見積書_\\d{8}_\\d{6}_3_key\\.csv$"))
                 .match(QFileInfo(path).fileName())
                 .hasMatch(),
        qPrintable(path));
    QVERIFY(!occupied.contains(path));
    // The taken files must keep their content as well as their names.
    for (const QString &earlier : occupied)
        QCOMPARE(readAll(earlier), QByteArray("earlier key"));
    QCOMPARE(keys.load_key(path), mapping);
}

void TestKeyManager::savesWithinOneSecondKeepBothFiles()
{
    KeyManager keys(dir_->path());
    // All three mappings use the same token for different values, so a file overwritten by a later
    // save would load the wrong name.
    const Mapping first = mappingOf({ { u"青葉"_s, u"≪仮N-001≫"_s } });
    const Mapping second = mappingOf({ { u"若葉"_s, u"≪仮N-001≫"_s } });
    const Mapping third = mappingOf({ { u"紅葉"_s, u"≪仮N-001≫"_s } });
    const QString firstPath = keys.save_key(first, u"見積書"_s);
    const QString secondPath = keys.save_key(second, u"見積書"_s);
    const QString thirdPath = keys.save_key(third, u"見積書"_s);

    // removeDuplicates returns how many entries it removed, so 0 means three different paths.
    QCOMPARE(QStringList({ firstPath, secondPath, thirdPath }).removeDuplicates(), 0);
    QCOMPARE(keys.load_key(firstPath), first);
    QCOMPARE(keys.load_key(secondPath), second);
    QCOMPARE(keys.load_key(thirdPath), third);
    for (const QString &path : { firstPath, secondPath, thirdPath })
        QVERIFY(path.endsWith(u"_key.csv"_s));
    QCOMPARE(keys.list_keys().size(), 3);
}

void TestKeyManager::failedWriteLeavesNoFile()
{
#ifdef Q_OS_LINUX
    KeyManager keys(dir_->path());
    Mapping big;
    // Each row takes at least 62 bytes, so 2000 rows come to over 120,000, far past the limit of
    // 4096 set below.
    for (int i = 0; i < 2000; ++i)
        big.insert(u"取引先の名前その"_s + QString::number(i), u"≪仮X-%1≫"_s.arg(i, 3, 10, QLatin1Char('0')));

    // A file-size limit makes the write fail part-way, as a full disk would.
    rlimit saved {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit. With the signal
    // ignored, the write returns an error that save_key can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. A process without privileges can raise it again up to the
    // unchanged hard limit, but could not undo a lowered hard limit.
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString message = errorOf([&] { keys.save_key(big, u"見積書"_s); });
    // Limit and handler are restored before any check can leave the function, or later tests would
    // run under them.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY2(message.contains(QDir::toNativeSeparators(dir_->path())), qPrintable(message));
    // Neither a partly written key file nor a hidden or temporary one may remain.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList());
    QVERIFY(keys.list_keys().isEmpty());
#else
    QSKIP("needs a per-process file-size limit");
#endif
}

// One value has a high surrogate followed by an ordinary character, the other ends in a low
// surrogate with no high one before it. Both saves must fail, name the folder and leave it empty.
void TestKeyManager::valueUtf8CannotHoldFailsTheSave()
{
    KeyManager keys(dir_->path());
    // A lone surrogate (from pasted text) would be written as another character and never restore.
    for (const QString &value : { u"青葉"_s + QChar(0xD800) + u"商事"_s, u"青葉"_s + QChar(0xDC00) }) {
        const QString message = errorOf([&] { keys.save_key(mappingOf({ { value, u"≪仮C-001≫"_s } }), u"x"_s); });
        QVERIFY2(message.contains(QDir::toNativeSeparators(dir_->path())), qPrintable(message));
    }
    QVERIFY(QDir(dir_->path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

void TestKeyManager::loadReadsByRules_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Pairs>("expected");

    const auto utf8 = [](const QString &text) { return text.toUtf8(); };
    // The result shared by the rows below that differ only in how the file spells the same single
    // pair.
    const Pairs one { { u"青葉"_s, u"≪仮N-001≫"_s } };

    QTest::newRow("with byte-order mark") << BOM + utf8(u"仮名,元の値,変換日時\r\n≪仮N-001≫,青葉,t\r\n"_s) << one;
    QTest::newRow("without byte-order mark") << utf8(u"仮名,元の値,変換日時\r\n≪仮N-001≫,青葉,t\r\n"_s) << one;
    QTest::newRow("columns found by name") << utf8(u"元の値,仮名\r\n青葉,≪仮N-001≫\r\n"_s) << one;
    QTest::newRow("quoted header names") << utf8(u"\"仮名\",\"元の値\"\r\n≪仮N-001≫,青葉\r\n"_s) << one;
    QTest::newRow("later of duplicate columns used")
        << utf8(u"仮名,元の値,仮名\r\n≪仮X-009≫,青葉,≪仮N-001≫\r\n"_s) << one;
    // The last 仮名 column decides even where the row is too short to reach it. The token then reads
    // as empty and the row is skipped, with no return to the first column.
    QTest::newRow("duplicate column beyond a short row reads empty")
        << utf8(u"仮名,元の値,仮名\r\n≪仮N-001≫,青葉\r\n"_s) << Pairs {};
    // Header names are compared as written, whereas data fields are stripped first.
    QTest::newRow("padded header names match nothing") << utf8(u" 仮名 ,元の値 \r\n≪仮N-001≫,青葉\r\n"_s) << Pairs {};
    QTest::newRow("missing value column") << utf8(u"仮名,値\r\n≪仮N-001≫,青葉\r\n"_s) << Pairs {};
    // An empty line is skipped among the data rows, but as the first line it is the header and
    // leaves no column to find.
    QTest::newRow("empty first line: no column names") << utf8(u"\r\n仮名,元の値\r\n≪仮N-001≫,青葉\r\n"_s) << Pairs {};
    // Mixes CR LF, lone LF and lone CR, with empty lines between. The last row has no line end and
    // must still be read.
    QTest::newRow("empty lines and every line end")
        << utf8(u"仮名,元の値\r\n\r\n\n≪仮N-001≫,青葉\r\r≪仮N-002≫,若葉\n\r\n≪仮N-003≫,紅葉"_s)
        << Pairs { { u"青葉"_s, u"≪仮N-001≫"_s }, { u"若葉"_s, u"≪仮N-002≫"_s }, { u"紅葉"_s, u"≪仮N-003≫"_s } };
    QTest::newRow("short rows: missing time used, missing value skipped")
        << utf8(u"仮名,元の値,変換日時\r\n≪仮N-001≫,青葉\r\n≪仮N-002≫\r\n"_s) << one;
    QTest::newRow("extra fields ignored") << utf8(u"仮名,元の値\r\n≪仮N-001≫,青葉,x,y\r\n"_s) << one;
    // Only the first row has both parts: the second has a blank value, the third is all spaces and
    // the fourth lacks a token.
    QTest::newRow("fields stripped, blank ones skipped")
        << utf8(u"仮名,元の値\r\n\u3000≪仮N-001≫ ,\t青葉\u3000\r\n≪仮N-002≫, \u3000\r\n   \r\n,若葉\r\n"_s) << one;
    // 青葉 takes the later token 003 but keeps its place before 若葉.
    QTest::newRow("same value again: later token, first position")
        << utf8(u"仮名,元の値\r\n≪仮N-001≫,青葉\r\n≪仮N-002≫,若葉\r\n≪仮N-003≫,青葉\r\n"_s)
        << Pairs { { u"青葉"_s, u"≪仮N-003≫"_s }, { u"若葉"_s, u"≪仮N-002≫"_s } };
    // The value is the unique side of the mapping, so a repeated token does not replace the
    // earlier entry.
    QTest::newRow("same token for two values: both kept")
        << utf8(u"仮名,元の値\r\n≪仮N-001≫,青葉\r\n≪仮N-001≫,若葉\r\n"_s)
        << Pairs { { u"青葉"_s, u"≪仮N-001≫"_s }, { u"若葉"_s, u"≪仮N-001≫"_s } };
    QTest::newRow("empty file") << QByteArray() << Pairs {};
    QTest::newRow("byte-order mark only") << BOM << Pairs {};
    QTest::newRow("header only") << HEADER << Pairs {};
}

void TestKeyManager::loadReadsByRules()
{
    QFETCH(QByteArray, content);
    QFETCH(Pairs, expected);
    const QString path = inDir(u"x_key.csv"_s);
    QVERIFY(writeBytes(path, content));
    QCOMPARE(KeyManager(dir_->path()).load_key(path), mappingOf(expected));
}

void TestKeyManager::loadFailsWithoutPartialMapping_data()
{
    QTest::addColumn<QByteArray>("content"); // written to the file; a null array writes nothing
    QTest::addColumn<QString>("reason"); // part of the message besides the path

    // 仮名,元の値 / t,青葉 in the Japanese code page.
    QTest::newRow("cp932") << QByteArray("\x89\xBC\x96\xBC,\x8C\xB3\x82\xCC\x92\x6C\r\nt,\x90\xC2\x97\x74\r\n")
                           << u"UTF-8"_s;
    // The byte 0xFF cannot occur in UTF-8. It follows a good row, so a loader that kept what it
    // had read so far would be caught.
    QTest::newRow("bad bytes after good rows")
        << HEADER + QStringLiteral("≪仮N-001≫,青葉,t\r\n≪仮N-002≫,").toUtf8() + QByteArray("\xFF\r\n") << u"UTF-8"_s;
    // 青 takes three bytes; removing the last leaves an incomplete character at the end of the
    // file.
    QTest::newRow("character cut off at the end")
        << HEADER + QStringLiteral("≪仮N-001≫,青").toUtf8().chopped(1) << u"UTF-8"_s;
    // The open quote takes in the rest of the file, line end included, so the end is reached
    // inside a field. That must be an error, not a value.
    QTest::newRow("quote never closed") << HEADER
            + QStringLiteral("≪仮N-001≫,青葉,t\r\n≪仮N-002≫,\"若葉,t\r\n").toUtf8()
                                        << u"引用符"_s;
    // The null array leaves the file unwritten. The null reason is contained in any message, so
    // only the path is checked here.
    QTest::newRow("missing file") << QByteArray() << QString();
}

void TestKeyManager::loadFailsWithoutPartialMapping()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString path = inDir(u"見積書_key.csv"_s);
    if (!content.isNull())
        QVERIFY(writeBytes(path, content));
    // Starts with an entry of its own. A throw skips the assignment and leaves it in place, while
    // a load that returned the rows read so far would replace it and fail the last check.
    Mapping loaded = mappingOf({ { u"before"_s, u"≪仮X-001≫"_s } });
    const QString message = errorOf([&] { loaded = KeyManager(dir_->path()).load_key(path); });
    QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QCOMPARE(loaded, mappingOf({ { u"before"_s, u"≪仮X-001≫"_s } }));
}

void TestKeyManager::listKeysNewestFirst()
{
    QVERIFY(QDir(dir_->path()).mkpath(u"sub"_s));
    // A folder with a fitting name must not be listed as a key file.
    QVERIFY(QDir(dir_->path()).mkpath(u"folder_key.csv"_s));
    // Times are set by hand because files created in quick succession could share one, and their
    // order would then prove nothing. Starting a day back keeps them all in the past.
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    // name -> minutes after base
    const QList<std::pair<QString, int>> files { { u"a_key.csv"_s, 10 }, { u"見積書_20260102_090507_key.csv"_s, 30 },
        { u"B_KEY.CSV"_s, 20 }, { u"notes.csv"_s, 40 }, { u"_key.csv"_s, 5 }, { u"x_key.csv.bak"_s, 50 },
        { u"sub/c_key.csv"_s, 60 } };
    for (const auto &[name, minutes] : files) {
        QFile file(inDir(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The time can be set only while the file is open. Nothing is written, so closing it does
        // not change the time again.
        QVERIFY(file.setFileTime(base.addSecs(60 * minutes), QFileDevice::FileModificationTime));
    }

    QStringList expected { inDir(u"見積書_20260102_090507_key.csv"_s) };
#ifdef Q_OS_WIN
    expected << inDir(u"B_KEY.CSV"_s); // Windows names ignore case
#endif
    // A bare "_key.csv" with nothing before it still counts as a key file.
    expected << inDir(u"a_key.csv"_s) << inDir(u"_key.csv"_s);
    QCOMPARE(KeyManager(dir_->path()).list_keys(), expected);
}

void TestKeyManager::listKeysOfMissingOrUnreadableFolderIsEmpty()
{
    const QString missing = inDir(u"keys"_s);
    QVERIFY(KeyManager(missing).list_keys().isEmpty());
    QVERIFY(!QFileInfo::exists(missing)); // listing never creates the folder

    // Here the key folder is itself a file. Listing gives an empty result instead of an error,
    // unlike saving into such a path.
    const QString file = inDir(u"file_key.csv"_s);
    QVERIFY(writeBytes(file, HEADER));
    QVERIFY(KeyManager(file).list_keys().isEmpty());
}

int main(int argc, char *argv[])
{
    // Must stay above the application object. The usual QTest main macros create that object
    // first, which is why this main() is written out.
    folderBeforeApplication = application_folder();
    QCoreApplication app(argc, argv);
    TestKeyManager test;
    // Records where the test source lies, as the QTest main macros do, so that QTest can look up
    // test data relative to it.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_key_manager.moc"
