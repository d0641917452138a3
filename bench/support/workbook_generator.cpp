/*
 * Builds the sheet XML of a workbook as one byte string and has workbook_builder pack it into a
 * zip. Random draws pick words and numbers, text cells go through a string table that gives back
 * an index, and the sheet holds just that index. The table is therefore complete only after the
 * last cell, and the order of the draws is part of the result: an added or moved draw changes the
 * values after it.
 */
#include "support/workbook_generator.h"

#include "common/workbook_package.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <cstdint>
#include <cstdio>

namespace verindo::bench {

namespace {

// A small deterministic generator, so that every run writes the same workbook.
class Sequence
{
public:
    std::uint32_t next(std::uint32_t bound)
    {
        // The unsigned product wraps modulo 2^64, which this kind of generator relies on.
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a state repeat after short periods, so the upper 31 are used. The
        // result lies in 0 to bound - 1, and bound must not be 0.
        return std::uint32_t((state_ >> 33) % bound);
    }

private:
    std::uint64_t state_ = 20240105;
};

// Shared strings in order of first use.
class StringTable
{
public:
    // A repeated text gets the index of its first use. The index is also the position in items_,
    // as cells refer to shared strings by position: the ten different headers, written first, take
    // 0 to 9.
    int indexOf(const QByteArray &text)
    {
        const auto found = index_.constFind(text);
        if (found != index_.constEnd())
            return *found;
        const int index = int(items_.size());
        index_.insert(text, index);
        items_.append(text);
        return index;
    }

    // The <si> items.
    QByteArray items() const
    {
        QByteArray out;
        // Texts enter the XML unescaped, so they must not hold characters such as & or <.
        for (const QByteArray &item : items_)
            out += "<si><t>" + item + "</t></si>";
        return out;
    }

private:
    QHash<QByteArray, int> index_;
    QList<QByteArray> items_;
};

// writeWorkbook repeats the lengths of these lists as bounds of its draws (20, 25, 10, 8 and 5),
// so a list that gets shorter needs its bound lowered too.
const char *const surnames[] = {"佐藤", "鈴木", "高橋", "田中", "伊藤", "渡辺", "山本", "中村", "小林", "加藤",
                                "吉田", "山田", "佐々木", "山口", "松本", "井上", "木村", "林", "斎藤", "清水"};
const char *const givenNames[] = {"太郎", "花子", "一郎", "恵子", "健太", "美咲", "翔太", "由美", "大輔", "直美",
                                  "拓也", "陽子", "誠",   "愛",   "隆",   "綾",   "剛",   "舞",   "浩二", "真理",
                                  "修",   "優子", "亮",   "智子", "学"};
const char *const companyWords[] = {"青葉", "大和", "富士", "東邦", "北斗", "光陽", "明和", "三和", "日進", "共栄"};
const char *const companyKinds[] = {"商事", "物産", "工業", "電機", "建設", "製作所", "運輸", "システム"};
const char *const remarks[] = {"請求書送付済み", "見積依頼あり", "支払期日を確認", "担当者変更", "契約更新予定"};

QByteArray cellRef(int column, int row)
{
    // Columns count from 0 and get a single letter, so this holds for 0 to 25: column 9 in row 2
    // gives J2.
    return QByteArray(1, char('A' + column)) + QByteArray::number(row);
}

// The inside of the style sheet: dates, date-times, amounts and prices.
QByteArray styles()
{
    // A cell's s attribute counts the cellXfs entries from 0: 1 is the date, 2 the date-time
    // defined as format 164, 3 the amount and 4 the price. Reordering them would change how the
    // cells are shown.
    return R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy\-mm\-dd\ hh:mm:ss"/></numFmts>)"
           R"(<fonts count="1"><font><sz val="11"/><name val="游ゴシック"/></font></fonts>)"
           R"(<fills count="1"><fill><patternFill patternType="none"/></fill></fills>)"
           R"(<borders count="1"><border/></borders><cellStyleXfs count="1"><xf numFmtId="0"/></cellStyleXfs>)"
           R"(<cellXfs count="5"><xf numFmtId="0" xfId="0"/><xf numFmtId="14" xfId="0" applyNumberFormat="1"/>)"
           R"(<xf numFmtId="164" xfId="0" applyNumberFormat="1"/><xf numFmtId="3" xfId="0" applyNumberFormat="1"/>)"
           R"(<xf numFmtId="4" xfId="0" applyNumberFormat="1"/></cellXfs>)";
}

} // namespace

bool writeWorkbook(const QString &path, int cells, bool dense)
{
    constexpr int columns = 10;
    // Rounds up, and the header counts as a row: 101 cells give 11 rows, 10 of them data.
    const int rows = (cells + columns - 1) / columns;
    Sequence random;
    StringTable strings;
    QByteArray sheet;
    sheet.reserve(qsizetype(rows) * 400);
    sheet += R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
             R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
             "<dimension ref=\"A1:J" + QByteArray::number(rows + 1) + "\"/><sheetData>";
    const auto text = [&](int column, int row, const QByteArray &value) {
        sheet += "<c r=\"" + cellRef(column, row) + "\" t=\"s\"><v>" + QByteArray::number(strings.indexOf(value))
                + "</v></c>";
    };
    const auto number = [&](int column, int row, int style, const QByteArray &value) {
        sheet += "<c r=\"" + cellRef(column, row) + "\"";
        // Style 0 is the default, so the attribute is left out.
        if (style)
            sheet += " s=\"" + QByteArray::number(style) + "\"";
        sheet += "><v>" + value + "</v></c>";
    };

    sheet += "<row r=\"1\">";
    const char *const headers[] = {"番号", "氏名", "取引先", "日付", "金額", "単価", "電話番号", "メール", "備考", "更新日時"};
    for (int c = 0; c < columns; ++c)
        text(c, 1, headers[c]);
    sheet += "</row>";
    for (int i = 0; i < rows - 1; ++i) {
        const int row = i + 2;
        sheet += "<row r=\"" + QByteArray::number(row) + "\">";
        number(0, row, 0, QByteArray::number(i + 1));
        text(1, row, QByteArray(surnames[random.next(20)]) + givenNames[random.next(25)]);
        text(2, row, QByteArray("株式会社") + companyWords[random.next(10)] + companyKinds[random.next(8)]);
        // A date is stored as a serial day number, here 43831 to 45330, and style 1 shows it as a
        // date.
        number(3, row, 1, QByteArray::number(43831 + random.next(1500)));
        number(4, row, 3, QByteArray::number(1000 * (1 + random.next(5000))));
        char price[32];
        // Gives 0.01 to 100000.00, so a price is never zero.
        std::snprintf(price, sizeof price, "%.2f", double(random.next(10000000)) / 100 + 0.01);
        number(5, row, 4, price);
        text(6, row, "03-" + QByteArray::number(1000 + random.next(9000)) + "-" + QByteArray::number(1000 + random.next(9000)));
        text(7, row, "user" + QByteArray::number(random.next(50000)) + "@example.co.jp");
        // The dense remark takes five draws and the plain one a single draw, so both kinds of
        // workbook differ from here on, in other columns too. The plain remark holds a number
        // counted up with i, which makes it a new shared string in each row.
        if (dense)
            text(8, row, QByteArray(surnames[random.next(20)]) + givenNames[random.next(25)] + "様に" + remarks[random.next(5)]
                         + "（06-" + QByteArray::number(1000 + random.next(9000)) + "-"
                         + QByteArray::number(1000 + random.next(9000)) + "）");
        else
            text(8, row, QByteArray(remarks[random.next(5)]) + "（受付番号 " + QByteArray::number(100000 + i) + "）");
        char stamp[32];
        // The whole part is the day and the fraction the time: 43200 of 86400 seconds gives .5,
        // noon. Ten decimals keep single seconds apart.
        std::snprintf(stamp, sizeof stamp, "%.10f", 43831 + random.next(1500) + double(random.next(86400)) / 86400);
        number(9, row, 2, stamp);
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";

    workbook_builder::Book book;
    book.sheets = {{"取引一覧", sheet}};
    // Must come after the last text() call, since the cells fill the table.
    book.sharedStrings = strings.items();
    book.styles = styles();
    return workbook_builder::writeZip(path, workbook_builder::entries(book));
}

} // namespace verindo::bench
