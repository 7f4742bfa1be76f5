// The widget kit lives in this folder; see the headers beside this file.
namespace fenk::ui {
int kitVersion() { return 1; }
}  // namespace fenk::ui
