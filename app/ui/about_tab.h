#pragma once

#include <QWidget>

namespace verindo {

class TextPane;

// The page of the About tab: name, version, purpose, usage, terms of use and contacts, in a
// pane that cannot be edited and shows no cursor.
class AboutTab : public QWidget
{
    Q_OBJECT

public:
    // The fixed text of the page: 37 lines, each ending with a line feed.
    static const QString ABOUT_TEXT;

    // Builds the page with the text in place.
    explicit AboutTab(QWidget *parent = nullptr);

    TextPane *text() const { return text_; }

private:
    void build_about_tab();

    TextPane *text_ = nullptr;
};

} // namespace verindo
