#pragma once
// The media helpers in one include: download cache, link and size rules,
// temporary paths and voice playback.
#include "media/download_cache.h"
#include "media/media_rules.h"
#include "media/temp_path.h"
#include "media/voice_playback.h"
