#include "documents/table_analyzer.h"

#include "documents/file_io.h"
#include "documents/ooxml/docx.h"
#include "documents/ooxml/pptx.h"
#include "documents/ooxml/xlsx.h"
#include "engine/error.h"
#include "engine/name_column_rules.h"
#include "engine/text_rules.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

// A table as the two passes see it, 0-based: the column pass visits headedColumns columns,
// the row pass reads columns 1 to columns - 1 of every row.
struct TableSize
{
    qsizetype rows = 0;
    qsizetype headedColumns = 0;
    qsizetype columns = 0;
};

// The cell text one analysis reads at most, in UTF-16 units: merges and shared strings repeat a
// text in many cells, so a small hostile file could otherwise make it read gigabytes.
constexpr qint64 maxTextRead = qint64(1) << 27;

struct Collector
{
    double threshold;
    QSet<QString> found;
    QString path;
    qint64 read = 0;

    // One column or row: cellAt(0) is its header, cellAt(1) to cellAt(length - 1) its cells,
    // read only when the header has a kind. Taken rows or columns give all their non-empty cells.
    template <typename CellAt> void examine(const CellAt &cellAt, qsizetype length)
    {
        const QString htype = header_type(cellAt(0));
        if (htype.isEmpty())
            return;
        QStringList cells;
        cells.reserve(length - 1);
        for (qsizetype k = 1; k < length; ++k)
            cells.append(counted(cellAt(k)));
        take(cells, htype);
    }

    // A cell text about to be kept for a line; throws once the analysis has read too much.
    const QString &counted(const QString &text)
    {
        read += text.size();
        if (read > maxTextRead)
            throw Error(u"「%1」の表が大きすぎます。"_s.arg(displayPath(path)));
        return text;
    }

    // The cells of a line headed by kind htype: all their texts that may be names when enough of
    // them hit.
    void take(const QStringList &cells, const QString &htype)
    {
        if (hit_rate(cells, htype) < threshold)
            return;
        for (const QString &cell : cells) {
            const QString text = stripText(cell);
            if (is_candidate(text))
                found.insert(text);
        }
    }

    // The column pass, then the row pass. cellText(r, c) gives a cell's text and throws when the
    // row has no cell there.
    template <typename CellText> void walk(const TableSize &size, const CellText &cellText)
    {
        if (size.rows < 2 || size.columns < 2)
            return;
        for (qsizetype c = 0; c < size.headedColumns; ++c)
            examine([&](qsizetype r) { return cellText(r, c); }, size.rows);
        for (qsizetype r = 0; r < size.rows; ++r)
            examine([&](qsizetype c) { return cellText(r, c); }, size.columns);
    }

    // The texts found, in code-point order.
    QStringList sorted() const
    {
        QStringList result(found.cbegin(), found.cend());
        std::sort(result.begin(), result.end(), codePointLess);
        return result;
    }

    static bool codePointLess(const QString &a, const QString &b)
    {
        // UTF-16 order puts surrogates (U+D800..) before U+E000..U+FFFF; code-point order puts
        // the characters beyond U+FFFF last. Shift the two ranges past each other.
        const auto key = [](char16_t u) { return u >= 0xE000 ? u - 0x800 : u >= 0xD800 ? u + 0x2000 : int(u); };
        const qsizetype n = std::min(a.size(), b.size());
        for (qsizetype i = 0; i < n; ++i) {
            if (a.at(i) != b.at(i))
                return key(a.at(i).unicode()) < key(b.at(i).unicode());
        }
        return a.size() < b.size();
    }
};

// A workbook column or row whose header names a person-name field: its kind and the texts of its
// other cells that are not empty, in table order.
struct HeadedLine
{
    QString htype;
    QStringList cells;
};

Error missingCell(const QString &path, qsizetype row, qsizetype column)
{
    return Error(
        u"「%1」の表を読み取れません: %2 行目に %3 列目のセルがありません。"_s.arg(displayPath(path)).arg(row + 1).arg(column + 1));
}

} // namespace

QStringList analyze_excel(const QString &path, double threshold)
{
    const Workbook book(path, FormulaMode::CachedResults);
    Collector collector { threshold, {}, path };
    for (qsizetype i = 0; i < book.worksheetCount(); ++i) {
        const Worksheet &sheet = book.worksheet(i);
        if (sheet.maxRow() < 2 || sheet.maxColumn() < 2)
            continue;
        // A sheet may span a million rows and sixteen thousand columns with a few cells stored, so
        // only stored cells are read: the headers (row 1 and column 1), then the cells of the
        // headed columns and rows. Blank cells weigh nothing in the hit rate and give no candidate,
        // so the unstored ones change nothing.
        std::vector<HeadedLine> lines;
        std::vector<qsizetype> columnLine(std::size_t(sheet.maxColumn()) + 1, -1);
        QHash<int, qsizetype> rowLine;
        sheet.forEachValue([](int row, int column) { return row == 1 || column == 1; },
            [&](int row, int column, const CellValue &value) {
                const QString htype = header_type(candidateCellText(value));
                if (htype.isEmpty())
                    return;
                if (row == 1) {
                    columnLine[std::size_t(column)] = qsizetype(lines.size());
                    lines.push_back({ htype, {} });
                }
                if (column == 1) {
                    rowLine.insert(row, qsizetype(lines.size()));
                    lines.push_back({ htype, {} });
                }
            });
        if (lines.empty())
            continue;
        const auto columnOf = [&](int row, int column) { return row > 1 ? columnLine[std::size_t(column)] : -1; };
        const auto rowOf = [&](int row, int column) { return column > 1 ? rowLine.value(row, -1) : -1; };
        sheet.forEachValue(
            [&](int row, int column) { return columnOf(row, column) >= 0 || rowOf(row, column) >= 0; },
            [&](int row, int column, const CellValue &value) {
                const QString text = candidateCellText(value);
                if (text.isEmpty())
                    return;
                if (const qsizetype line = columnOf(row, column); line >= 0)
                    lines[std::size_t(line)].cells.append(collector.counted(text));
                if (const qsizetype line = rowOf(row, column); line >= 0)
                    lines[std::size_t(line)].cells.append(collector.counted(text));
            });
        for (const HeadedLine &line : lines)
            collector.take(line.cells, line.htype);
    }
    return collector.sorted();
}

QStringList analyze_docx(const QString &path, double threshold)
{
    const WordDocument document(path);
    Collector collector { threshold, {}, path };
    for (const WordTable &table : document.tables()) {
        const std::vector<WordRow> rows = table.rows();
        // A row's cells are its grid positions from its first present cell, so a row that starts
        // late or ends early is short; reading past its end is a failure.
        const auto cellText = [&](qsizetype r, qsizetype c) {
            const std::vector<WordCell> &cells = rows[std::size_t(r)].cells;
            if (c >= qsizetype(cells.size()))
                throw missingCell(path, r, c);
            return cells[std::size_t(c)].text();
        };
        const qsizetype headed = rows.empty() ? 0 : qsizetype(rows.front().cells.size());
        collector.walk({ qsizetype(rows.size()), headed, table.gridColumnCount() }, cellText);
    }
    return collector.sorted();
}

QStringList analyze_pptx(const QString &path, double threshold)
{
    const Presentation presentation(path);
    Collector collector { threshold, {}, path };
    for (const Slide &slide : presentation.slides()) {
        for (const SlideShape &shape : slide.shapes()) {
            const std::optional<SlideTable> table = shape.table();
            if (!table)
                continue;
            const auto cell_text = [&](qsizetype r, qsizetype c) {
                const std::optional<SlideTableCell> cell = table->cell(r, c);
                if (!cell)
                    throw missingCell(path, r, c);
                return cell->text();
            };
            const qsizetype columns = table->columnCount();
            collector.walk({ table->rowCount(), columns, columns }, cell_text);
        }
    }
    return collector.sorted();
}

QStringList analyze_file(const QString &path, double threshold)
{
    const QString lowered = path.toLower();
    const QString ext = lowered.mid(lowered.lastIndexOf(u'.') + 1);
    try {
        // The workbook reader refuses .xls itself, so such a path ends in the empty list below.
        if (ext == u"xlsx" || ext == u"xls")
            return analyze_excel(path, threshold);
        if (ext == u"docx")
            return analyze_docx(path, threshold);
        if (ext == u"pptx")
            return analyze_pptx(path, threshold);
    } catch (...) {
        // The candidates are a convenience: a document that cannot be read proposes none.
    }
    return {};
}

} // namespace verindo
