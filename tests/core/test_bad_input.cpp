// Every kind of bad input a user can hand the program: each gives an Error whose Japanese message
// names the file, and leaves every file on disk as it was.

#include "documents/file_decryptor.h"
#include "documents/file_io.h"
#include "documents/file_masker.h"
#include "documents/key_manager.h"
#include "documents/ooxml/package.h"
#include "documents/readers.h"
#include "documents/table_analyzer.h"
#include "engine/error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <functional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

enum class Bad {
    Missing, // no file at the path
    Folder, // a folder at the path
    Empty, // a file of no bytes
    PlainText, // a text file under a document's suffix
    OldOffice, // an old binary Office file (OLE2 compound document)
    OtherPackage, // an Office package of another kind
    Truncated, // the first half of a valid document
    NoDirectory, // a package cut before its zip directory
    CorruptData, // a package whose main part's compressed bytes are damaged
    MalformedXml, // a package whose main part is not well-formed XML
    MalformedRels, // a package whose relationships are not well-formed XML
    NoMainPart, // a package whose main part is missing
    DeepXml, // a package whose main part nests 100,000 elements deep
    Bomb, // a package whose main part inflates to 600 MB
    LyingBomb, // the same, its headers claiming 1,000 bytes
    SharedData, // a package with a second zip entry whose data is the main part's
    Encrypted, // an Office document protected by a password: a compound file holding the encrypted package
    DamagedPdf, // a file that starts like a PDF and holds nothing else
    EndlessPdf, // a PDF whose page tree declares 100,001 pages
};

QString fixture(const QString &relative) { return QStringLiteral(VERINDO_FIXTURES "/") + relative; }

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A valid document of the suffix's kind, and the part that holds its text.
QString baseOf(const QString &suffix)
{
    if (suffix == u".xlsx" || suffix == u".xls")
        return fixture(u"copies/book.xlsx"_s);
    if (suffix == u".pptx")
        return fixture(u"copies/slides.pptx"_s);
    return fixture(u"copies/word.docx"_s);
}

QString mainPartOf(const QString &suffix)
{
    if (suffix == u".xlsx" || suffix == u".xls")
        return u"xl/worksheets/sheet1.xml"_s;
    if (suffix == u".pptx")
        return u"ppt/slides/slide1.xml"_s;
    return u"word/document.xml"_s;
}

// The base document of the suffix with one part replaced (or dropped, for null bytes), saved at path.
void writeVariant(const QString &suffix, const QString &part, const QByteArray &bytes, const QString &path)
{
    const QString copy = path + u".base"_s;
    QVERIFY(QFile::copy(baseOf(suffix), copy));
    {
        Package package(copy, u"test"_s);
        if (bytes.isNull()) {
            // A package of the same entries but the part, by rebuilding the relationships to point elsewhere.
            package.replacePart(u"_rels/.rels"_s,
                R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/)"
                R"(package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.)"
                R"(openxmlformats.org/officeDocument/2006/relationships/officeDocument" )"
                R"(Target="nowhere/missing.xml"/></Relationships>)");
        } else {
            package.replacePart(part, bytes);
        }
        package.save(path);
    }
    QVERIFY(QFile::remove(copy));
}

// The package with some bytes in the middle of part's compressed data inverted.
QByteArray withCorruptData(QByteArray package, const QString &part)
{
    const qsizetype name = package.indexOf(part.toUtf8());
    const qsizetype header = name - 30;
    if (name < 30 || !package.mid(header).startsWith("PK\x03\x04"))
        return {};
    const auto le = [&](qsizetype at, int bytes) {
        quint32 value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = value << 8 | quint8(package.at(at + i));
        return value;
    };
    const qsizetype data = name + le(header + 26, 2) + le(header + 28, 2);
    const qsizetype compressed = le(header + 18, 4);
    for (qsizetype i = data + compressed / 3; i < data + compressed / 3 + 16 && i < package.size(); ++i)
        package[i] = char(~package.at(i));
    return package;
}

// The main part of the suffix's kind with body between its opening and its closing.
QByteArray mainPartWith(const QString &suffix, const QByteArray &body)
{
    if (suffix == u".xlsx")
        return R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" + body
            + "</sheetData></worksheet>";
    if (suffix == u".pptx")
        return R"(<p:sld xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" )"
               R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><p:cSld><p:spTree>)"
            + body + "</p:spTree></p:cSld></p:sld>";
    return R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" + body
        + "</w:body></w:document>";
}

// The package with the uncompressed size of part, in its local header and in the zip directory,
// set to size: a reader that trusted it would inflate without bound.
QByteArray withDeclaredSize(QByteArray package, const QString &part, quint32 size)
{
    const QByteArray name = part.toUtf8();
    const auto put = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            package[at + i] = char(size >> (8 * i));
    };
    for (qsizetype at = package.indexOf(name); at >= 0; at = package.indexOf(name, at + 1)) {
        if (at >= 30 && package.mid(at - 30, 4) == "PK\x03\x04")
            put(at - 30 + 22);
        else if (at >= 46 && package.mid(at - 46, 4) == "PK\x01\x02")
            put(at - 46 + 24);
    }
    return package;
}

// The package with one more entry in its zip directory, whose data is part's: its record again under another name.
QByteArray withSharedData(QByteArray package, const QString &part)
{
    const QByteArray name = part.toUtf8();
    const auto le = [&](qsizetype at, int bytes) {
        quint32 value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = value << 8 | quint8(package.at(at + i));
        return value;
    };
    const auto put = [&](qsizetype at, int bytes, quint32 value) {
        for (int i = 0; i < bytes; ++i)
            package[at + i] = char(value >> (8 * i));
    };
    for (qsizetype at = package.indexOf(name); at >= 0; at = package.indexOf(name, at + 1)) {
        const qsizetype record = at - 46;
        if (record < 0 || package.mid(record, 4) != "PK\x01\x02")
            continue;
        const qsizetype size = 46 + le(record + 28, 2) + le(record + 30, 2) + le(record + 32, 2);
        QByteArray again = package.mid(record, size);
        again[46 + name.size() - 1] = 'x';
        package.insert(record + size, again);
        const qsizetype end = package.lastIndexOf("PK\x05\x06");
        put(end + 8, 2, le(end + 8, 2) + 1);
        put(end + 10, 2, le(end + 10, 2) + 1);
        put(end + 12, 4, le(end + 12, 4) + quint32(size));
        return package;
    }
    return {};
}

// The small Word document of the fixtures with itself embedded in it, depth times over, at path.
void writeNested(const QString &path, int depth)
{
    QByteArray inner = readAll(baseOf(u".docx"_s));
    for (int level = 1; level <= depth; ++level) {
        const QString outer = path + QString::number(level);
        {
            Package package(baseOf(u".docx"_s), u"test"_s);
            package.replacePart(u"word/embeddings/inner.docx"_s, inner);
            package.save(outer);
        }
        inner = readAll(outer);
        QVERIFY(QFile::remove(outer));
    }
    writeBytes(path, inner);
}

// A PDF whose page tree declares pages pages (only the first exists) in a cross-reference
// stream of as many entries, compressed; a few kilobytes.
QByteArray pdfDeclaringPages(int pages)
{
    QByteArray pdf = "%PDF-1.5\n";
    QList<qsizetype> offsets;
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count " + QByteArray::number(pages) + " >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
    };
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    offsets.append(pdf.size()); // the cross-reference stream itself, object 4
    const int size = pages + 10;
    QByteArray entries;
    const auto entry = [&](char type, quint32 field) {
        entries += type;
        for (int shift = 24; shift >= 0; shift -= 8)
            entries += char(field >> shift);
    };
    entry(0, 0);
    for (const qsizetype offset : offsets)
        entry(1, quint32(offset));
    for (int i = 5; i < size; ++i)
        entry(0, 0);
    const QByteArray stream = qCompress(entries).mid(4); // a zlib stream without Qt's length prefix
    pdf += "4 0 obj\n<< /Type /XRef /Size " + QByteArray::number(size) + " /W [1 4 0] /Root 1 0 R /Filter /FlateDecode"
        + " /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream\nendobj\n";
    return pdf + "startxref\n" + QByteArray::number(offsets.last()) + "\n%%EOF\n";
}

// Puts the bad input of the kind at dir/name.
void makeBad(Bad kind, const QDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    const QString suffix = name.mid(name.lastIndexOf(u'.'));
    const QString part = mainPartOf(suffix);
    switch (kind) {
    case Bad::Missing:
        return;
    case Bad::Folder:
        QVERIFY(dir.mkdir(name));
        return;
    case Bad::Empty:
        return writeBytes(path, QByteArray());
    case Bad::PlainText:
        return writeBytes(path, u"これは文書ではありません。\r\n"_s.toUtf8());
    case Bad::OldOffice:
        return writeBytes(path, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(4088, '\0'));
    case Bad::Encrypted: {
        // The compound file's header, then its directory: one entry of 128 bytes per stream, named in UTF-16LE.
        QByteArray file = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(504, '\0');
        for (const QString &stream : { u"Root Entry"_s, u"EncryptionInfo"_s, u"EncryptedPackage"_s }) {
            QByteArray entry(reinterpret_cast<const char *>(stream.utf16()), stream.size() * 2);
            file += entry + QByteArray(128 - entry.size(), '\0');
        }
        return writeBytes(path, file + QByteArray(4096 - file.size(), '\0'));
    }
    case Bad::OtherPackage:
        return writeBytes(path, readAll(suffix == u".docx" ? baseOf(u".pptx"_s) : baseOf(u".docx"_s)));
    case Bad::Truncated: {
        const QByteArray whole = readAll(baseOf(suffix));
        return writeBytes(path, whole.left(whole.size() / 2));
    }
    case Bad::NoDirectory: {
        const QByteArray whole = readAll(baseOf(suffix));
        return writeBytes(path, whole.left(whole.indexOf("PK\x01\x02")));
    }
    case Bad::CorruptData: {
        const QByteArray damaged = withCorruptData(readAll(baseOf(suffix)), part);
        QVERIFY(!damaged.isEmpty());
        return writeBytes(path, damaged);
    }
    case Bad::MalformedXml:
        return writeVariant(suffix, part, mainPartWith(suffix, "<x><y>未完</x>"), path);
    case Bad::MalformedRels:
        return writeVariant(suffix, u"_rels/.rels"_s, "<Relationships><Relationship Id=\"rId1\"", path);
    case Bad::NoMainPart:
        return writeVariant(suffix, part, QByteArray(), path);
    case Bad::DeepXml:
        return writeVariant(suffix, part,
            mainPartWith(suffix, QByteArray("<x>").repeated(100000) + QByteArray("</x>").repeated(100000)), path);
    case Bad::Bomb:
        QVERIFY(QFile::copy(fixture(u"bad_input/bomb"_s + suffix), path));
        return;
    case Bad::LyingBomb:
        return writeBytes(path, withDeclaredSize(readAll(fixture(u"bad_input/bomb"_s + suffix)), part, 1000));
    case Bad::SharedData: {
        const QByteArray shared = withSharedData(readAll(baseOf(suffix)), part);
        QVERIFY(!shared.isEmpty());
        return writeBytes(path, shared);
    }
    case Bad::EndlessPdf:
        return writeBytes(path, pdfDeclaringPages(100001));
    case Bad::DamagedPdf:
        return writeBytes(path, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog /Pages 9 0 R");
    }
}

// Every file and folder under root with its bytes: two equal snapshots mean nothing on disk changed.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        tree.insert(QDir(root).relativeFilePath(path), it.fileInfo().isDir() ? "<folder>" : readAll(path));
    }
    return tree;
}

// The message of the Error that f throws; fails the test when f returns or throws anything else.
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Error &error) {
        return error.message();
    }
    return QString();
}

bool isJapanese(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return (c.unicode() >= 0x3040 && c.unicode() <= 0x30FF) || (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF);
    });
}

// Fails unless message is a Japanese text that names the file at path.
#define VERIFY_NAMES_FILE(message, path)                                                                               \
    do {                                                                                                               \
        QVERIFY2(!(message).isEmpty(), "no Error was thrown");                                                         \
        QVERIFY2((message).contains(QDir::toNativeSeparators(path)), qPrintable(message));                             \
        QVERIFY2(isJapanese(message), qPrintable(message));                                                            \
    } while (false)

// Reads, analyses and masks the Word document at path, each of which must refuse it naming the file and
// leave its folder as it was; returns the reading's message.
QString refusedEverywhere(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const auto before = snapshot(folder);
    const QString message = errorOf([&] { read_file(path); });
    [&] {
        VERIFY_NAMES_FILE(message, path);
        QCOMPARE(analyze_file(path), QStringList());
        Mapping mapping;
        mapping.insert(u"山田太郎"_s, u"≪仮N-001≫"_s);
        VERIFY_NAMES_FILE(errorOf([&] { mask_file(path, folder + u"/copy.docx"_s, mapping); }), path);
        QCOMPARE(snapshot(folder), before);
    }();
    return message;
}

void addRow(const QString &name, Bad kind) { QTest::addRow("%s", qPrintable(name)) << name << kind; }

// The bad documents every reader and every copy must refuse.
void addBadDocumentRows()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Bad>("kind");
    for (const QString &suffix : { u".docx"_s, u".xlsx"_s, u".pptx"_s }) {
        addRow(u"missing"_s + suffix, Bad::Missing);
        addRow(u"folder"_s + suffix, Bad::Folder);
        addRow(u"empty"_s + suffix, Bad::Empty);
        addRow(u"plain text"_s + suffix, Bad::PlainText);
        addRow(u"old office"_s + suffix, Bad::OldOffice);
        addRow(u"password protected"_s + suffix, Bad::Encrypted);
        addRow(u"other package"_s + suffix, Bad::OtherPackage);
        addRow(u"truncated"_s + suffix, Bad::Truncated);
        addRow(u"no zip directory"_s + suffix, Bad::NoDirectory);
        addRow(u"corrupt data"_s + suffix, Bad::CorruptData);
        addRow(u"malformed xml"_s + suffix, Bad::MalformedXml);
        addRow(u"malformed relationships"_s + suffix, Bad::MalformedRels);
        addRow(u"no main part"_s + suffix, Bad::NoMainPart);
        addRow(u"deep xml"_s + suffix, Bad::DeepXml);
        addRow(u"zip bomb"_s + suffix, Bad::Bomb);
        addRow(u"entries sharing their data"_s + suffix, Bad::SharedData);
    }
    // The old workbook format is refused by its name, whatever the bytes.
    addRow(u"old workbook.xls"_s, Bad::OldOffice);
    addRow(u"new workbook named old.xls"_s, Bad::OtherPackage);
}

} // namespace

Q_DECLARE_METATYPE(Bad)

class TestBadInput : public QObject
{
    Q_OBJECT

private slots:
    void readingRefusesBadDocuments_data()
    {
        addBadDocumentRows();
        addRow(u"missing.pdf"_s, Bad::Missing);
        addRow(u"folder.pdf"_s, Bad::Folder);
        addRow(u"empty.pdf"_s, Bad::Empty);
        addRow(u"plain text.pdf"_s, Bad::PlainText);
        addRow(u"damaged.pdf"_s, Bad::DamagedPdf);
        addRow(u"hundred thousand and one pages.pdf"_s, Bad::EndlessPdf);
        // Only counting while inflating stops this one, after 512 MB: one kind of package shows it.
        addRow(u"zip bomb with lying headers.xlsx"_s, Bad::LyingBomb);
        addRow(u"missing.txt"_s, Bad::Missing);
        addRow(u"folder.csv"_s, Bad::Folder);
    }
    void readingRefusesBadDocuments()
    {
        QFETCH(QString, name);
        QFETCH(Bad, kind);
        QTemporaryDir dir;
        makeBad(kind, QDir(dir.path()), name);
        const QString path = dir.filePath(name);
        const auto before = snapshot(dir.path());

        const QString message = errorOf([&] { read_file(path); });
        VERIFY_NAMES_FILE(message, path);
        QCOMPARE(snapshot(dir.path()), before);
        // The table analysis swallows the same failure and proposes nothing.
        QCOMPARE(analyze_file(path), QStringList());
    }

    // Masked and restored copies alike: the error names the source and no copy appears or changes.
    void copiesOfBadDocumentsWriteNothing_data()
    {
        addBadDocumentRows();
        addRow(u"missing.csv"_s, Bad::Missing);
        addRow(u"folder.csv"_s, Bad::Folder);
    }
    void copiesOfBadDocumentsWriteNothing()
    {
        QFETCH(QString, name);
        QFETCH(Bad, kind);
        QTemporaryDir dir;
        makeBad(kind, QDir(dir.path()), name);
        const QString src = dir.filePath(name);
        // One copy that does not exist yet, one that an earlier save left.
        const QString fresh = dir.filePath(u"new copy"_s + name.mid(name.lastIndexOf(u'.')));
        const QString earlier = dir.filePath(u"earlier copy"_s + name.mid(name.lastIndexOf(u'.')));
        writeBytes(earlier, "earlier copy");
        Mapping mapping;
        mapping.insert(u"山田"_s, u"≪仮N-001≫"_s);
        const auto before = snapshot(dir.path());

        for (const QString &dst : { fresh, earlier }) {
            VERIFY_NAMES_FILE(errorOf([&] { mask_file(src, dst, mapping); }), src);
            QCOMPARE(snapshot(dir.path()), before);
            VERIFY_NAMES_FILE(errorOf([&] { decrypt_file(src, dst, mapping); }), src);
            QCOMPARE(snapshot(dir.path()), before);
        }
    }

    // Office says "an old format or another kind of file" of these too; the user has to know that the
    // password is what stands in the way.
    void passwordProtectedDocumentsSaySo_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : { "protected.docx", "protected.xlsx", "protected.pptx" })
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void passwordProtectedDocumentsSaySo()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        makeBad(Bad::Encrypted, QDir(dir.path()), name);
        const QString path = dir.filePath(name);
        Mapping mapping;
        mapping.insert(u"山田"_s, u"≪仮N-001≫"_s);
        for (const QString &message : { errorOf([&] { read_file(path); }),
                                        errorOf([&] { mask_file(path, dir.filePath(u"copy"_s + name), mapping); }) }) {
            VERIFY_NAMES_FILE(message, path);
            QVERIFY2(message.contains(u"パスワードで保護されています"_s), qPrintable(message));
        }
    }

    // Ten million empty paragraphs inflate to 62 MB, within every size limit, yet as a tree of elements
    // they would take gigabytes: the document is refused as too large before the tree is built.
    void documentOfCountlessElementsIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"empty paragraphs.docx"_s);
        QVERIFY(QFile::copy(fixture(u"bad_input/empty_paragraphs.docx"_s), path));
        const QString message = refusedEverywhere(path);
        QVERIFY2(message.contains(u"文書が大きすぎます"_s), qPrintable(message));
    }

    // Processing instructions and comments are nodes of the tree as well: ten million of them within the size
    // limits are refused as too large before the tree is built.
    void documentOfCountlessOtherNodesIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("processing instructions in a Word paragraph")
                << u"instructions.docx"_s << "<w:p>" + QByteArray("<?a?>").repeated(10'500'000) + "</w:p>";
        QTest::newRow("comments on a slide") << u"comments.pptx"_s << QByteArray("<!---->").repeated(10'500'000);
    }
    void documentOfCountlessOtherNodesIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, body);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        const QString suffix = name.mid(name.lastIndexOf(u'.'));
        writeVariant(suffix, mainPartOf(suffix), mainPartWith(suffix, body), path);
        body.clear();
        const auto before = snapshot(dir.path());
        Mapping mapping;
        mapping.insert(u"山田太郎"_s, u"≪仮N-001≫"_s);
        for (const QString &message : { errorOf([&] { read_file(path); }),
                                        errorOf([&] { mask_file(path, dir.filePath(u"copy"_s + suffix), mapping); }) }) {
            VERIFY_NAMES_FILE(message, path);
            QVERIFY2(message.contains(u"文書が大きすぎます"_s), qPrintable(message));
        }
        QCOMPARE(snapshot(dir.path()), before);
    }

    // Documents embedded deeper than a copy follows are refused with a message that says so, not left unmasked;
    // restoring refuses them alike.
    void documentsNestedTooDeepAreRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"nested.docx"_s);
        writeNested(path, 17);
        const auto before = snapshot(dir.path());
        Mapping mapping;
        mapping.insert(u"山田太郎"_s, u"≪仮N-001≫"_s);
        for (const QString &message :
             { errorOf([&] { mask_file(path, dir.filePath(u"copy.docx"_s), mapping); }),
               errorOf([&] { decrypt_file(path, dir.filePath(u"copy.docx"_s), mapping); }) }) {
            VERIFY_NAMES_FILE(message, path);
            QVERIFY2(message.contains(u"入れ子が深すぎます（上限 16 段）"_s), qPrintable(message));
            QVERIFY2(message.size() < 400, qPrintable(message));
        }
        QCOMPARE(snapshot(dir.path()), before);
    }

    // A copy written over its own source would leave the user with masked (or restored) text only, and
    // with nothing at all if the key were then lost. Each way of naming the source is refused before
    // anything is written.
    void destinationThatIsTheSourceIsRefused_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("way");
        for (const QString &suffix : { u".csv"_s, u".docx"_s, u".xlsx"_s, u".pptx"_s }) {
            for (const QString &way : { u"same path"_s, u"link"_s, u"hard link"_s, u"other letter case"_s })
                QTest::addRow("%s, %s", qPrintable(suffix), qPrintable(way)) << suffix << way;
        }
    }
    void destinationThatIsTheSourceIsRefused()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, way);
        QTemporaryDir dir;
        const QString src = dir.filePath(u"contract"_s + suffix);
        if (suffix == u".csv")
            writeBytes(src, u"氏名,電話\r\n山田太郎,03-1234-5678\r\n"_s.toUtf8());
        else
            QVERIFY(QFile::copy(baseOf(suffix), src));
        QString dst = src;
        if (way == u"link") {
#ifdef Q_OS_WIN
            QSKIP("QFile::link makes a shortcut on Windows: a file of its own, which no save follows");
#endif
            dst = dir.filePath(u"link"_s + suffix);
            QVERIFY(QFile::link(src, dst));
        } else if (way == u"hard link") {
            dst = dir.filePath(u"hard"_s + suffix);
            std::error_code error;
            std::filesystem::create_hard_link(QFile::encodeName(src).toStdString(), QFile::encodeName(dst).toStdString(),
                                              error);
            if (error)
                QSKIP("This file system has no hard links");
        } else if (way == u"other letter case") {
            dst = dir.filePath(u"CONTRACT"_s + suffix.toUpper());
            if (!QFileInfo::exists(dst))
                QSKIP("This file system tells letter cases apart");
        }
        Mapping mapping;
        mapping.insert(u"山田太郎"_s, u"≪仮N-001≫"_s);
        const auto before = snapshot(dir.path());

        for (const auto &copy : { mask_file, decrypt_file }) {
            const QString message = errorOf([&] { copy(src, dst, mapping); });
            VERIFY_NAMES_FILE(message, dst);
            QVERIFY2(message.contains(u"元のファイルと同じ"_s), qPrintable(message));
            QCOMPARE(snapshot(dir.path()), before);
        }
    }

    // A destination whose name just fits the file system is saved: the hidden file a save writes first
    // has a short name of its own.
    void destinationOfTheLongestNameIsSaved_data()
    {
        QTest::addColumn<QString>("name");
        // 253 and 254 bytes in UTF-8: the hidden temporary name of the full length would take 267.
        QTest::newRow("masked text") << u"あ"_s.repeated(83) + u".csv"_s;
        QTest::newRow("masked document") << u"あ"_s.repeated(83) + u".docx"_s;
    }
    void destinationOfTheLongestNameIsSaved()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString suffix = name.mid(name.lastIndexOf(u'.'));
        const QString src = dir.filePath(u"source"_s + suffix);
        if (suffix == u".csv")
            writeBytes(src, u"山田太郎\r\n"_s.toUtf8());
        else
            QVERIFY(QFile::copy(baseOf(suffix), src));
        Mapping mapping;
        mapping.insert(u"山田太郎"_s, u"≪仮N-001≫"_s);

        const QString dst = dir.filePath(name);
        const QString message = errorOf([&] { mask_file(src, dst, mapping); });
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QVERIFY(read_file(dst).contains(u"≪仮N-001≫"_s));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList { u"source"_s + suffix, name }));
    }

    // Paths Windows takes only in their long form (over 260 characters), and one that just fits its old
    // limit, where a staging name longer than the destination's would not.
    void destinationOfALongPathIsSaved_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("250 characters") << 250;
        QTest::newRow("300 characters") << 300;
    }
    void destinationOfALongPathIsSaved()
    {
        QFETCH(int, length);
        QTemporaryDir dir;
        const QString src = dir.filePath(u"source.docx"_s);
        QVERIFY(QFile::copy(baseOf(u".docx"_s), src));
        QString folder = dir.path();
        while (folder.size() < length - 60) {
            folder += u"/長いフォルダ名のフォルダ"_s;
            QVERIFY(QDir().mkpath(folder));
        }
        const QString dst = folder + u"/"_s + u"写"_s.repeated(length - folder.size() - 6) + u".docx"_s;
        QCOMPARE(dst.size(), length);
        Mapping mapping;
        mapping.insert(u"山田太郎"_s, u"≪仮N-001≫"_s);

        for (int round = 0; round < 2; ++round) { // a new file, then one replaced
            const QString message = errorOf([&] { mask_file(src, dst, mapping); });
            QVERIFY2(message.isEmpty(), qPrintable(message));
        }
        QVERIFY(read_file(dst).contains(u"≪仮N-001≫"_s));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { QFileInfo(dst).fileName() });
    }

    // A destination another program holds so that no rename replaces it (a sync client uploading it): the
    // save writes into the file itself, and leaves no staging or kept copy behind.
    void heldDestinationIsWrittenInPlace()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath(u"source.csv"_s);
        writeBytes(src, u"山田太郎\r\n"_s.toUtf8());
        const QString dst = dir.filePath(u"copy.csv"_s);
        writeBytes(dst, "old content that is longer than the new one\r\n");
        Mapping mapping;
        mapping.insert(u"山田太郎"_s, u"≪仮N-001≫"_s);

        failRenamesForTesting(1000);
        const auto reset = qScopeGuard([] { failRenamesForTesting(0); });
        const QString message = errorOf([&] { mask_file(src, dst, mapping); });
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QCOMPARE(readAll(dst), "\xEF\xBB\xBF"_qba + u"≪仮N-001≫\r\n"_s.toUtf8()); // CSV copies are UTF-8 with a BOM
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList { u"copy.csv"_s, u"source.csv"_s }));
    }

    // A save that fails says why, in the words a user acts on, and changes nothing.
    void failedSavesNameTheCause_data()
    {
        QTest::addColumn<QString>("dst");
        QTest::addColumn<QString>("cause");
        // Over 255 UTF-16 units (Windows' limit) and over 255 bytes (Linux's).
        QTest::newRow("name of 260 characters") << u"あ"_s.repeated(256) + u".csv"_s << u"ファイル名が長すぎます"_s;
        QTest::newRow("missing folder") << u"missing/copy.csv"_s << u"フォルダが見つかりません"_s;
    }
    void failedSavesNameTheCause()
    {
        QFETCH(QString, dst);
        QFETCH(QString, cause);
#ifdef Q_OS_WIN
        if (cause == u"ファイル名が長すぎます" && GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
            QSKIP("Wine keeps names longer than its Linux folder takes under names of its own; Windows refuses them");
#endif
        QTemporaryDir dir;
        const QString src = dir.filePath(u"source.csv"_s);
        writeBytes(src, u"山田太郎\r\n"_s.toUtf8());
        Mapping mapping;
        mapping.insert(u"山田太郎"_s, u"≪仮N-001≫"_s);
        const auto before = snapshot(dir.path());

        const QString path = dir.filePath(dst);
        for (const auto &copy : { mask_file, decrypt_file }) {
            const QString message = errorOf([&] { copy(src, path, mapping); });
            VERIFY_NAMES_FILE(message, path);
            QVERIFY2(message.contains(cause), qPrintable(message));
            QCOMPARE(snapshot(dir.path()), before);
        }
    }

    // In a folder everyone writes to (sticky, as /tmp), a link another user placed under the chosen name
    // would choose which of the user's files the save replaces: it is refused, while the user's own link
    // there is followed. Only root can give a link to another user, so elsewhere there is nothing to show.
    void linkPlacedByAnotherUserIsNotFollowed()
    {
#ifdef Q_OS_UNIX
        if (::geteuid() != 0)
            QSKIP("Only root can make a link that belongs to another user");
        QTemporaryDir dir;
        const QString shared = dir.filePath(u"shared"_s);
        QVERIFY(QDir(dir.path()).mkdir(u"shared"_s));
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        const QString target = dir.filePath(u"private.csv"_s);
        writeBytes(target, "private");
        const QString src = dir.filePath(u"source.csv"_s);
        writeBytes(src, u"山田太郎\r\n"_s.toUtf8());
        const QString planted = shared + u"/copy.csv"_s;
        QVERIFY(QFile::link(target, planted));
        QCOMPARE(::lchown(QFile::encodeName(planted).constData(), 65534, 65534), 0);
        Mapping mapping;
        mapping.insert(u"山田太郎"_s, u"≪仮N-001≫"_s);
        const auto before = snapshot(dir.path());

        const QString message = errorOf([&] { mask_file(src, planted, mapping); });
        VERIFY_NAMES_FILE(message, planted);
        QVERIFY2(message.contains(u"他のユーザー"_s), qPrintable(message));
        QCOMPARE(snapshot(dir.path()), before);

        const QString own = shared + u"/own.csv"_s;
        QVERIFY(QFile::link(target, own));
        QCOMPARE(mask_file(src, own, mapping), ReplacementCount(1));
        QVERIFY(QFileInfo(own).isSymbolicLink());
        QVERIFY(readAll(target).contains(u"≪仮N-001≫"_s.toUtf8()));
#else
        QSKIP("Links and sticky folders are a Unix matter");
#endif
    }

    // A workbook that spans the whole grid while storing a few cells: every column headed "氏名",
    // names below the first, one cell in the sheet's last corner. Reading every position of every
    // headed column would take hours; reading, analysing and masking it must not.
    void sparseSheetSpanningTheWholeGrid()
    {
        QTemporaryDir dir;
        const auto letters = [](int column) {
            QByteArray name;
            for (; column > 0; column = (column - 1) / 26)
                name.prepend(char('A' + (column - 1) % 26));
            return name;
        };
        QByteArray firstRow = "<row r=\"1\">";
        for (int column = 1; column <= 16384; ++column)
            firstRow += "<c r=\"" + letters(column) + "1\" t=\"inlineStr\"><is><t>氏名</t></is></c>";
        firstRow += "</row>";
        const QByteArray rows = firstRow + R"(<row r="2"><c r="A2" t="inlineStr"><is><t>山田太郎</t></is></c></row>)"
            + R"(<row r="3"><c r="A3" t="inlineStr"><is><t>佐藤花子</t></is></c></row>)"
            + R"(<row r="1048576"><c r="XFD1048576" t="inlineStr"><is><t>x</t></is></c></row>)";
        const QString path = dir.filePath(u"sparse.xlsx"_s);
        writeVariant(u".xlsx"_s, mainPartOf(u".xlsx"_s), mainPartWith(u".xlsx"_s, rows), path);

        QCOMPARE(analyze_file(path), (QStringList { u"佐藤花子"_s, u"山田太郎"_s }));
        const QString text = read_file(path);
        QVERIFY(text.contains(u"山田太郎"_s));
        Mapping mapping;
        mapping.insert(u"山田太郎"_s, u"≪仮N-001≫"_s);
        QVERIFY(mask_file(path, dir.filePath(u"masked.xlsx"_s), mapping) > 0);
        const QString masked = read_file(dir.filePath(u"masked.xlsx"_s));
        QVERIFY(masked.contains(u"≪仮N-001≫"_s) && !masked.contains(u"山田太郎"_s));
    }

    // A few kilobytes of rows whose one cell spans a thousand grid columns would stand for a
    // hundred million cells: the document is refused before they are made.
    void tableOfWideSpansIsRefused()
    {
        QTemporaryDir dir;
        const QByteArray row = R"(<w:tr><w:tc><w:tcPr><w:gridSpan w:val="1024"/></w:tcPr><w:p><w:r><w:t>)"
                               R"(山田太郎</w:t></w:r></w:p></w:tc></w:tr>)";
        const QByteArray table
            = "<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid>" + row.repeated(20000) + "</w:tbl>";
        const QString path = dir.filePath(u"spans.docx"_s);
        writeVariant(u".docx"_s, mainPartOf(u".docx"_s), mainPartWith(u".docx"_s, table), path);
        refusedEverywhere(path);
    }

    // A long cell text merged down thousands of rows stands in every one of them: the analysis
    // stops reading before it holds gigabytes and proposes nothing.
    void longTextMergedDownManyRowsIsNotAnalysed()
    {
        QTemporaryDir dir;
        const QByteArray header = R"(<w:tr><w:tc><w:p><w:r><w:t>氏名</w:t></w:r></w:p></w:tc>)"
                                  R"(<w:tc><w:p/></w:tc></w:tr>)";
        const QByteArray first = R"(<w:tr><w:tc><w:tcPr><w:vMerge w:val="restart"/></w:tcPr><w:p><w:r><w:t>)"
            + QByteArray(40000, 'x') + "</w:t></w:r></w:p></w:tc><w:tc><w:p/></w:tc></w:tr>";
        const QByteArray merged = R"(<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr>)";
        const QByteArray table = "<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid>" + header + first
            + merged.repeated(4000) + "</w:tbl>";
        const QString path = dir.filePath(u"merged.docx"_s);
        writeVariant(u".docx"_s, mainPartOf(u".docx"_s), mainPartWith(u".docx"_s, table), path);

        QCOMPARE(analyze_file(path), QStringList());
        try {
            analyze_docx(path);
            QFAIL("no error");
        } catch (const Error &error) {
            VERIFY_NAMES_FILE(error.message(), path);
        }
    }

    void brokenKeyFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = u"仮名,元の値,変換日時\r\n≪仮N-001≫,山田太郎,2026-01-02 09:05:07\r\n"_s;
        // The same rows as Excel writes them when the file is saved again in the Japanese code page.
        QTest::newRow("saved again in cp932")
            << QByteArray("\x89\xbc\x96\xbc,\x8c\xb3\x82\xcc\x92l,\x95\xcf\x8a\xb7\x93\xfa\x8e\x9e\r\n"
                          "\x81\xe1\x89\xbcN-001\x81\xe2,\x8eR\x93"
                          "c\x91\xbe\x98Y,2026-01-02 09:05:07\r\n");
        QTest::newRow("utf-16") << QByteArray("\xFF\xFE")
                + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\xFF\xD8", 18);
        QTest::newRow("quote never closed") << u"仮名,元の値\r\n\"≪仮N-001≫,山田太郎\r\n≪仮N-002≫,佐藤\r\n"_s.toUtf8();
        QTest::newRow("value cut inside a character") << u"仮名,元の値\r\n≪仮N-001≫,山田"_s.toUtf8().chopped(1);
    }
    void brokenKeyFilesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"見積書_20260102_090507_key.csv"_s);
        writeBytes(path, bytes);
        const auto before = snapshot(dir.path());

        const QString message = errorOf([&] { KeyManager(dir.path()).load_key(path); });
        VERIFY_NAMES_FILE(message, path);
        QCOMPARE(snapshot(dir.path()), before);
    }

    void missingOrFolderKeyFilesAreRefused()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(u"folder_key.csv"_s));
        const auto before = snapshot(dir.path());
        for (const QString &name : { u"missing_key.csv"_s, u"folder_key.csv"_s }) {
            const QString path = dir.filePath(name);
            const QString message = errorOf([&] { KeyManager(dir.path()).load_key(path); });
            VERIFY_NAMES_FILE(message, path);
        }
        QCOMPARE(snapshot(dir.path()), before);
    }

    // Destinations that cannot be written: a folder in the way, a path that runs through a file, a
    // folder that does not exist. The error names the destination and no file appears anywhere.
    void unwritableDestinationsChangeNothing_data()
    {
        QTest::addColumn<QString>("dst");
        QTest::newRow("a folder") << u"folder.docx"_s;
        QTest::newRow("under a file") << u"blocker.txt/copy.docx"_s;
        QTest::newRow("missing folder") << u"missing/copy.docx"_s;
    }
    void unwritableDestinationsChangeNothing()
    {
        QFETCH(QString, dst);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(u"folder.docx"_s));
        writeBytes(dir.filePath(u"blocker.txt"_s), "in the way");
        const QString src = dir.filePath(u"source.docx"_s);
        QVERIFY(QFile::copy(baseOf(u".docx"_s), src));
        Mapping mapping;
        mapping.insert(u"a"_s, u"≪仮X-001≫"_s);
        const auto before = snapshot(dir.path());

        const QString path = dir.filePath(dst);
        VERIFY_NAMES_FILE(errorOf([&] { mask_file(src, path, mapping); }), path);
        QCOMPARE(snapshot(dir.path()), before);
        VERIFY_NAMES_FILE(errorOf([&] { decrypt_file(src, path, mapping); }), path);
        QCOMPARE(snapshot(dir.path()), before);
    }

    void keyFolderThatCannotBeMadeChangesNothing_data()
    {
        QTest::addColumn<QString>("keyDir");
        QTest::newRow("a file in its place") << u"blocker.txt"_s;
        QTest::newRow("under a file") << u"blocker.txt/keys"_s;
    }
    void keyFolderThatCannotBeMadeChangesNothing()
    {
        QFETCH(QString, keyDir);
        QTemporaryDir dir;
        writeBytes(dir.filePath(u"blocker.txt"_s), "in the way");
        Mapping mapping;
        mapping.insert(u"山田"_s, u"≪仮N-001≫"_s);
        const auto before = snapshot(dir.path());

        const QString path = dir.filePath(keyDir);
        VERIFY_NAMES_FILE(errorOf([&] { KeyManager(path).save_key(mapping, u"見積書"_s); }), path);
        QCOMPARE(snapshot(dir.path()), before);
    }

    // Files the user may not read and folders the user may not write. Root reads and writes
    // everything, so there the test has nothing to show and is skipped.
    void filesWithoutPermissionAreRefused()
    {
        QTemporaryDir dir;
        const QString locked = dir.filePath(u"locked"_s);
        QVERIFY(QDir(dir.path()).mkdir(u"locked"_s));
        const QStringList sources = { u"doc.docx"_s, u"doc.txt"_s, u"doc.pdf"_s, u"doc_key.csv"_s };
        for (const QString &name : sources)
            writeBytes(dir.filePath(name), readAll(baseOf(u".docx"_s)));
#ifdef Q_OS_WIN
        QSKIP("Windows grants access through access control lists, which setPermissions does not change");
#endif
        for (const QString &name : sources)
            QVERIFY(QFile::setPermissions(dir.filePath(name), QFileDevice::Permissions()));
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const auto restore = qScopeGuard([&] {
            for (const QString &name : sources)
                QFile::setPermissions(dir.filePath(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        if (QFile(dir.filePath(u"doc.txt"_s)).open(QIODevice::ReadOnly))
            QSKIP("This user reads files without read permission (root)");

        const QString denied = u"アクセスが拒否されました"_s;
        for (const QString &name : { u"doc.docx"_s, u"doc.txt"_s, u"doc.pdf"_s }) {
            const QString message = errorOf([&] { read_file(dir.filePath(name)); });
            VERIFY_NAMES_FILE(message, dir.filePath(name));
            QVERIFY2(message.contains(denied), qPrintable(message));
        }
        const QString key = dir.filePath(u"doc_key.csv"_s);
        VERIFY_NAMES_FILE(errorOf([&] { KeyManager(dir.path()).load_key(key); }), key);

        writeBytes(dir.filePath(u"readable.docx"_s), readAll(baseOf(u".docx"_s)));
        const auto withReadable = snapshot(dir.path());
        Mapping mapping;
        mapping.insert(u"a"_s, u"≪仮X-001≫"_s);
        const QString dst = locked + u"/copy.docx"_s;
        const QString message = errorOf([&] { mask_file(dir.filePath(u"readable.docx"_s), dst, mapping); });
        VERIFY_NAMES_FILE(message, dst);
        QVERIFY2(message.contains(denied), qPrintable(message));
        VERIFY_NAMES_FILE(errorOf([&] { KeyManager(locked).save_key(mapping, u"x"_s); }), locked);
        QCOMPARE(snapshot(dir.path()), withReadable);
    }
};

QTEST_GUILESS_MAIN(TestBadInput)
#include "test_bad_input.moc"
