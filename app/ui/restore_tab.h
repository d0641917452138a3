#pragma once

#include <QWidget>

namespace verindo {

// The page of the restore tab: pasted AI answers and whole documents turned back into their
// original values with a key file.
class RestoreTab : public QWidget
{
    Q_OBJECT

public:
    explicit RestoreTab(QWidget *parent = nullptr);

    // Relists the key files of the key folder; the window calls it whenever this tab is selected.
    void refresh_keys();
};

} // namespace verindo
