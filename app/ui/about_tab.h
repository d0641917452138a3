#pragma once

#include <QWidget>

namespace verindo {

// The page of the About tab: name, version, purpose, usage and terms of use.
class AboutTab : public QWidget
{
    Q_OBJECT

public:
    explicit AboutTab(QWidget *parent = nullptr);
};

} // namespace verindo
