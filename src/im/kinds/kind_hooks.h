#pragma once
// Readers that later features (calls, group calls, stories, pairs, notes,
// channels) register so the message rules can summarise their payloads.
// An unset hook answers none/false, so such payloads read as the generic
// message placeholder until their feature is built.
#include "util/json_read.h"

#include <functional>
#include <optional>

namespace fenk::kinds {

using OptText = std::optional<QString>;
using Me = std::optional<QString>;

struct KindHooks {
    // gcall_record.gcallRecordSummary
    std::function<OptText(const Msg&)> groupCallSummary;
    // call record summary, given me
    std::function<OptText(const Msg&, const Me&)> callSummary;
    // story reply summary
    std::function<OptText(const Msg&)> storyReplySummary;
    // note card title, when the message is a note card ("notes.summary" {title})
    std::function<OptText(const Msg&)> noteCardTitle;
    // notes.noteMentionSummary and notes.noteMentionText (message, me, peer name)
    std::function<OptText(const Msg&, const Me&, const OptText&)> noteMentionSummary;
    std::function<OptText(const Msg&, const Me&, const OptText&)> noteMentionText;
    std::function<bool(const Msg&)> isNoteTip;
    // couple.coupleTipText (message, me, peer name) and couple.isCoupleTip
    std::function<OptText(const Msg&, const Me&, const OptText&)> coupleTipText;
    std::function<bool(const Msg&)> isCoupleTip;
    // channels.isChannelEx (group "ex" text or none)
    std::function<bool(const OptText&)> isChannelEx;

    static KindHooks& I();
};

// Calls a hook when it is set; none/false otherwise.
OptText hookGroupCallSummary(const Msg& m);
OptText hookCallSummary(const Msg& m, const Me& me);
OptText hookStoryReplySummary(const Msg& m);
OptText hookNoteCardTitle(const Msg& m);
OptText hookNoteMentionSummary(const Msg& m, const Me& me, const OptText& peer);
OptText hookNoteMentionText(const Msg& m, const Me& me, const OptText& peer);
bool hookIsNoteTip(const Msg& m);
OptText hookCoupleTipText(const Msg& m, const Me& me, const OptText& peer);
bool hookIsCoupleTip(const Msg& m);
bool hookIsChannelEx(const OptText& ex);

}  // namespace fenk::kinds
