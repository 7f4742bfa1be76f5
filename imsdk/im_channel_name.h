#pragma once
// The IM SDK client's method channel: its calls and the listener events that
// come back travel on this one name.
namespace fenk::imsdk {

inline constexpr const char* kImSdkChannel = "fenk/im_sdk";

}  // namespace fenk::imsdk
