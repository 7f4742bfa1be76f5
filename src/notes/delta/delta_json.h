#pragma once
// The JSON form of deltas: a list of operation objects ({"insert": text or
// {kind: data}}, {"retain": n}, {"delete": n}, each insert or retain with an
// optional "attributes" object). Read from outside input with limits.
#include "notes/delta/delta.h"

#include <optional>

namespace fenk::notes {

struct DeltaLimits {
    qint64 maxOps = 100'000;
    // Inserted UTF-16 code units, all operations together.
    qint64 maxInsertLength = 4'000'000;
    // A retain or delete longer than this cannot fit any document.
    qint64 maxCount = 1'000'000'000;
    // Nesting of an embed's or an attribute's value.
    int maxValueDepth = 8;
};

// The delta of a list of operation objects; nullopt (with the reason in why)
// when an entry is not an object, holds not exactly one of insert, retain and
// delete, has an insert that is neither text nor an object of one member, a
// count that is not a positive integer, attributes that are neither an object
// nor null, or when a limit is passed.
std::optional<Delta> deltaFromJson(const Json& ops, const DeltaLimits& limits = {},
                                   QString* why = nullptr);

// The list of operation objects.
Json deltaToJson(const Delta& delta);

// How deep a value nests (a scalar is 0).
int jsonDepth(const Json& value, int stopAt);

}  // namespace fenk::notes
