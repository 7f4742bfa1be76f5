#pragma once
// Text buttons of the sign-in pages, coloured from the theme tokens and
// dimmed while disabled (a busy page, a code button counting down).
class QPushButton;

namespace fenk::ui::auth {

// link: accent text; linkPlain: soft text; code: the smaller accent text of
// a code field's send button.
enum class TextButtonLook { link, linkPlain, code };

// The application's style sheet draws the looks (rules on the "textButton"
// property): a sheet of the button's own would cost it a style and a parse.
void styleTextButton(QPushButton* button, TextButtonLook look);

}  // namespace fenk::ui::auth
