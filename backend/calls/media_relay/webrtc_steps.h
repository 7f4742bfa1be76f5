#pragma once
// webrtcbin's steps as the relay takes them: the back end answers a request
// only once its description is made, so each step waits (bounded) for
// webrtcbin's own threads to reply.
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include <optional>
#include <string>
#include <vector>

namespace fenk::backend::relay {

// Starts GStreamer once (on the first call that needs media).
void ensureGstreamer();

// A description to set: false when the text is not SDP or webrtcbin refused it.
bool setDescription(GstElement* webrtc, bool local, GstWebRTCSDPType type, const std::string& sdp);
// Creates an offer or answer and sets it as the local description; its text,
// or nothing on failure. gather: first wait until the candidates are in it
// (the first description; later ones keep the transport).
std::optional<std::string> describeLocal(GstElement* webrtc, bool offer, bool gather);
// The "a=setup:" role in a description ("active", "passive", "actpass"), or "".
std::string setupOf(const std::string& sdp);
// Every "a=setup:" line set to the given role.
std::string withSetup(const std::string& sdp, const std::string& role);
// The first "a=fingerprint:" of a description, or "".
std::string fingerprintOf(const std::string& sdp);
// Every "a=fingerprint:" line set to the given one: with one bundled
// transport only its certificate counts, while webrtcbin names one per new
// media section and the far end refuses a description whose fingerprints differ.
std::string withFingerprint(const std::string& sdp, const std::string& fingerprint);
// The media ids of a description's sections, in order ("" for a section without one).
std::vector<std::string> midsOf(const std::string& sdp);
// The first "a=ice-ufrag:" of a description, or "".
std::string iceUfragOf(const std::string& sdp);

}  // namespace fenk::backend::relay
