#pragma once
// The moments screens in the running app: the home header's buttons, the
// privacy page's moments settings, the tags screen and the profile section.
namespace fenk::app {
void wireMomentsScreens();
}
