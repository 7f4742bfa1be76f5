#pragma once
// The member action sheet shared by the members page and the info page's
// member preview: profile, admin rights, mute, remove and ownership transfer
// as group_rules::memberOffer allows, carried out through the IM core; then
// the change callback. Failures end in the error toast.
#include "ui/groups/admins_source.h"

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace fenk::ui::groups {

QCoro::Task<> memberActions(QWidget* context, QString groupID, imsdk::ImGroupMember member, int myRole,
                            std::function<QCoro::Task<>()> onChange, AdminsSource source = groupAdminsSource());

// The role label of a member: nothing below admin; else the staff label.
QString roleLabel(std::optional<qint64> roleLevel, const QString& title);

}  // namespace fenk::ui::groups
