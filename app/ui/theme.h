#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QTextCharFormat>

#include <functional>
#include <initializer_list>

class QApplication;
class QLabel;
class QPushButton;
class QWidget;

namespace verindo {

// The colour roles of the Cosmo theme. A widget carries its role as the dynamic property
// "role" (and "outline" for the outline variant), which the application style sheet selects on.
enum class Role { Primary, Secondary, Success, Info, Danger };

// The colour of a role: primary #2780e3, secondary #7e8081, success #3fb618, info #9954bb,
// danger #ff0039.
QColor roleColour(Role role);

// Gives widget a colour role; outline selects the outline variant of a button.
void setRole(QWidget *widget, Role role, bool outline = false);

// A push button with text in a colour role; outline selects the outline variant.
QPushButton *roleButton(const QString &text, Role role, bool outline = false, QWidget *parent = nullptr);

// A label whose text is in the colour of role (a status line, a file name).
QLabel *roleLabel(const QString &text, Role role, QWidget *parent = nullptr);

// Lets label take whatever width its row leaves and wrap its text into more lines there, so that
// a long text never widens the window and is never cut off at its edge.
void fitToRemainingWidth(QLabel *label);

// One button of an action bar: its text, colour role, outline variant, object name and what a click does.
struct BarButton
{
    QString text;
    Role role = Role::Primary;
    bool outline = false;
    QString name;
    std::function<void()> command;
};

// A row of buttons followed by a secondary status label named statusName, which takes the width the buttons
// leave (fitToRemainingWidth); the label comes back in status.
QWidget *actionBar(QWidget *parent, const QMargins &margins, std::initializer_list<BarButton> buttons,
                    const QString &statusName, QLabel *&status);

// Applies the Fusion style, the Cosmo palette, the application font and the style sheet from
// the resources to app. Call once, before any window is shown.
void applyTheme(QApplication &app);

// The font of every text pane: メイリオ, Meiryo, Yu Gothic UI, Yu Gothic or Noto Sans CJK JP, whichever exists
// first, at 10 pt.
QFont textPaneFont();

// The colours of one highlight of a text pane.
struct TagColours
{
    QColor background;
    QColor foreground;
};

// A value that masking would replace: background #FFE082, text #4E342E.
TagColours detectedColours();
// A pseudonym token: background #B3E5FC, text #0D47A1.
TagColours pseudoColours();
// The character format that shows colours.
QTextCharFormat tagFormat(const TagColours &colours);

} // namespace verindo
