#pragma once
// The media screens as the rest of the application reaches them.
namespace fenk {
class Im;
}

namespace fenk::app {

// The chat menu's shared media entry.
void installMediaScreens(Im& im);

}  // namespace fenk::app
