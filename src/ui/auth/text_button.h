#pragma once
// Text buttons of the sign-in pages, coloured from the theme tokens and
// dimmed while disabled (a busy page, a code button counting down).
class QPushButton;
class QString;

namespace fenk::ui::auth {

enum class TextButtonLook { accent, plain };

// extra: more style properties of the button (size, padding, font).
void styleTextButton(QPushButton* button, TextButtonLook look, const QString& extra);

}  // namespace fenk::ui::auth
