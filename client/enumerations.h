#pragma once
// States and kinds of the server's entities, with the widths their table fields have. Values
// pass through unchanged in both directions: the server defines them, and a number that no
// name below covers is carried like any other.

#include <cstdint>

namespace quarvex {

enum class APIState : uint8_t {};
enum class Codec : uint8_t {};
enum class DisplayConnectionState : uint16_t { Disconnected = 0, Connected = 1 };
enum class DisplayLayoutPaneState : uint8_t {};
enum class EventActionInputType : uint8_t {};
enum class FileMonitorState : uint8_t {};
enum class FileState : uint8_t {};
enum class GPSDeviceState : uint8_t {};
enum class IOState : uint8_t {};
enum class MQTTState : uint8_t {};
enum class NodeState : uint16_t {};
enum class ObjectClass : uint16_t {};
enum class ONVIFUserlevel : uint8_t {};
enum class PluginState : uint8_t {};
enum class ReceiverMode : uint8_t {};
enum class ReceiverState : uint8_t {};
enum class RecordingJobState : uint8_t {};
enum class RecordingType : uint16_t {};
enum class RTMPOutputState : uint16_t {};
enum class Severity : uint8_t { Trace = 0, Debug = 1, Info = 2, Warning = 3, Error = 4, Critical = 5 };
enum class SmartStatus : uint8_t {};
enum class TrackType : uint8_t { Video = 0, Audio = 1, Metadata = 2, ObjectDetector = 3, CoralDetector = 4 };

// The text form of a display's connection state: its name, or empty for any other value.
constexpr const char* EnumNameDisplayConnectionState(DisplayConnectionState state) {
  switch (state) {
    case DisplayConnectionState::Disconnected:
      return "Disconnected";
    case DisplayConnectionState::Connected:
      return "Connected";
  }
  return "";
}

}  // namespace quarvex
