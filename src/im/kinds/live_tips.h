#pragma once
// Texts of live location sharing: tip lines, summaries, durations, ages,
// distances and the invitation card's state.
#include "api/records/live_records.h"

#include <utility>
#include <vector>

namespace fenk {
class LiveShares;

namespace live {

using kinds::Msg;
using Me = std::optional<QString>;

std::optional<LiveTip> liveTipOf(const Msg& m);
bool isLiveTip(const Msg& m);
std::optional<QString> liveTipText(const Msg& m, const Me& me);
std::optional<QString> liveSummaryOf(const Msg& m, const Me& me);
QString durationText(std::optional<qint64> minutes);
QString remainingText(std::optional<qint64> until, qint64 now);
QString bannerText(const LiveShare& share, qint64 now);
QString agoText(qint64 at, qint64 now);
double distanceMeters(double lat1, double lng1, double lat2, double lng2);
QString distanceText(double meters);
// The public map page's address (a setting).
void setMapPageAddress(const QString& address);
QString osmLink(double lat, double lng);
std::pair<LiveCardKind, QString> liveCardState(const Msg& tipMessage, const Me& me,
                                               const LiveShares& store,
                                               const std::vector<Json>& chatMessages);

}  // namespace live
}  // namespace fenk
