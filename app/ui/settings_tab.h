#pragma once

#include <QWidget>

namespace verindo {

// The page of the settings tab: the key folder and the option profiles.
class SettingsTab : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsTab(QWidget *parent = nullptr);
};

} // namespace verindo
