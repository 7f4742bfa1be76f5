#pragma once
namespace fenk::ui {
// Installs the dialog that explains missing screen-capture permission.
void installScreenAccessDialog();
}  // namespace fenk::ui
