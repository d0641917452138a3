#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace verindo::bench {

// Cells of the generated workbook the benchmarks share.
constexpr int workbookCells = 200000;

// Where a benchmark keeps its generated inputs: the folder named by its first argument (created
// when missing and kept, so later runs reuse the inputs), or else a temporary folder removed at
// exit.
class WorkFolder
{
public:
    explicit WorkFolder(const QStringList &arguments);

    // The path of name in the folder.
    QString filePath(const QString &name) const;

    // bench_workbook.xlsx: workbookCells cells from writeWorkbook, written unless it exists; empty
    // after a message on stderr when it cannot be written.
    QString workbook() const;

    // bench_workbook_<cells>.xlsx (bench_workbook_dense_<cells>.xlsx): a workbook of that many cells from
    // writeWorkbook, written unless it exists; empty after a message on stderr when it cannot be written.
    QString workbook(int cells, bool dense = false) const;

    // bench_word.docx: 20,000 paragraphs and 5,000 table cells from writeWordDocument, written
    // unless it exists; empty after a message on stderr when it cannot be written.
    QString wordDocument() const;

    // bench_slides_<slides>.pptx: a presentation from writePresentation, written unless it exists; empty after a
    // message on stderr when it cannot be written.
    QString presentation(int slides) const;

private:
    QTemporaryDir temporary_;
    QString path_;
};

} // namespace verindo::bench
