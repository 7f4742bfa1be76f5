#pragma once
// The bodies of the home window's tabs, each built once and kept alive while
// hidden. Chats and contacts come from the conversation-list screens; the
// rest from their own features.
class QWidget;

namespace fenk::ui {

QWidget* createChatsTab(QWidget* parent);
QWidget* createContactsTab(QWidget* parent);
QWidget* createMeTab(QWidget* parent);
// narrow: the moments tab draws its own top bar; the square leaves room for it.
QWidget* createMomentsTab(QWidget* parent, bool narrow);
QWidget* createSquareTab(QWidget* parent, bool narrow);
QWidget* createUsTab(QWidget* parent);

}  // namespace fenk::ui
