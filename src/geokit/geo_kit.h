#pragma once
// The positioning library's entry (libfenk_geokit): the device's position
// through Qt Positioning, opened on the first position asked for
// (im/kinds/live_device.cpp), so start-up maps none of Qt Positioning.
#if defined(_WIN32)
#define FENK_GEOKIT_EXPORT __declspec(dllexport)
#else
#define FENK_GEOKIT_EXPORT __attribute__((visibility("default")))
#endif

namespace fenk::live {
class GeoService;
}

// The platform's position layer; the caller owns it.
extern "C" FENK_GEOKIT_EXPORT fenk::live::GeoService* fenk_geo_service();
