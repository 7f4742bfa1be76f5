/*
 * Maps a look to the "textButton" property value that the style sheet matches; set it before the
 * button is first polished.
 */
#include "ui/auth/text_button.h"

#include <QPushButton>

namespace fenk::ui::auth {

void styleTextButton(QPushButton* button, TextButtonLook look) {
    const char* name = look == TextButtonLook::link        ? "link"
                       : look == TextButtonLook::linkPlain ? "linkPlain"
                                                           : "code";
    button->setProperty("textButton", QString::fromLatin1(name));
}

}  // namespace fenk::ui::auth
