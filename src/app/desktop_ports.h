#pragma once
// What the IM session and the notifier reach in the layers above them: the
// desktop channel (notifications, chime, attention, the taskbar badge) and the
// media layer (which links may load, the download cache). Set at start-up.
namespace fenk {
class Im;
class Notifier;

// Im's badge and media hooks; before the session boots.
void wireImDesktopAndMedia(Im& im);
// The notifier's desktop ports, and a notification's click opening its chat.
void wireNotifierDesktop(Notifier& notifier);

}  // namespace fenk
