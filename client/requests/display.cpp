// Display, GUI-order and media-profile requests.
#include "client/client.h"
#include "client/requests/send_builders.h"
#include "client/schema/displays_generated.h"
#include "client/schema/layouts_generated.h"
#include "client/schema/media_generated.h"

namespace quarvex::client {

// Builds the requests for GUI order, media profiles and displays in the shared builder_, from the
// inside out: nested tables and strings first, vectors of table offsets next, the request table
// last, since FlatBuffers cannot nest one construction in another. Clear opens each method written
// out here and AppendFrame closes it with the finished bytes. Offsets belong to one such pass; one
// kept past the next Clear would point into another message.
QUARVEX_DEFINE_REQUEST_OPERATIONS(QUARVEX_REQUESTS_DISPLAY)

// Every element table of the four lists first, list by list; then the four vectors, the last
// list's first.
void Client::SendSetGuiOrder(const std::vector<std::pair<uint64_t, uint64_t>>& recordingsorder,
                             const std::vector<std::pair<uint64_t, uint64_t>>& mapsorder,
                             const std::vector<std::pair<uint64_t, uint64_t>>& displaysorder,
                             const std::vector<std::pair<uint64_t, uint64_t>>& shellydevicesorder) {
  builder_.Clear();
  using Orders = std::vector<flatbuffers::Offset<quarvex::GuiOrder>>;
  // Writes one table per pair and returns the offsets in list order, duplicates included: {7, 0}
  // and {9, 1} give two tables and two offsets. It writes into builder_, so it has to run after
  // Clear and before the vectors that hold the offsets.
  const auto pack = [this](const std::vector<std::pair<uint64_t, uint64_t>>& list) {
    Orders orders;
    orders.reserve(list.size());
    for (const auto& [first, second] : list) orders.push_back(quarvex::CreateGuiOrder(builder_, first, second));
    return orders;
  };
  const Orders recordings = pack(recordingsorder);
  const Orders maps = pack(mapsorder);
  const Orders displays = pack(displaysorder);
  const Orders shellydevices = pack(shellydevicesorder);
  // An empty list gives a vector of length 0, not a missing field.
  const auto shellydevicesvector = builder_.CreateVector(shellydevices);
  const auto displaysvector = builder_.CreateVector(displays);
  const auto mapsvector = builder_.CreateVector(maps);
  const auto recordingsvector = builder_.CreateVector(recordings);
  // The four vectors have one type, so their order here is all that tells maps from displays.
  builder_.Finish(
      quarvex::CreateSetGuiOrderRequest(builder_, recordingsvector, mapsvector, displaysvector, shellydevicesvector));
  AppendFrame(quarvex::Message{kinds::setguiorder::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

// An absent configuration is offset 0, which the request builder leaves out; a present one is
// a table even when every value in it is 0. The 32-bit values keep their bits.
void Client::SendSetMediaProfile(const std::string& token, const std::string& name, uint64_t mediavideosourcetoken,
                                 uint64_t mediavideoencodertoken, const std::string& encodingname, uint32_t width,
                                 uint32_t height, uint32_t framerate, uint32_t bitrate,
                                 const boost::optional<quarvex::H264CONFIGURATION>& h264configuration,
                                 const boost::optional<quarvex::MJPGCONFIGURATION>& mjpgconfiguration) {
  builder_.Clear();
  flatbuffers::Offset<quarvex::H264Configuration> h264;
  if (h264configuration) {
    // The casts to int8_t keep values from -128 to 127; a wider one loses its upper bits, 200
    // becoming -56. value4 is cast to 32 bits unsigned, so -1 goes out as 4294967295.
    h264 = quarvex::CreateH264Configuration(builder_, static_cast<int8_t>(h264configuration->value1),
                                            static_cast<int8_t>(h264configuration->value2),
                                            static_cast<int8_t>(h264configuration->value3),
                                            static_cast<uint32_t>(h264configuration->value4));
  }
  flatbuffers::Offset<quarvex::MJPGConfiguration> mjpg;
  if (mjpgconfiguration) {
    mjpg = quarvex::CreateMJPGConfiguration(builder_, static_cast<uint32_t>(mjpgconfiguration->value));
  }
  // The strings must be complete before the request table starts; each is written even when empty,
  // unlike the two configurations, which can be absent.
  const flatbuffers::Offset<flatbuffers::String> encoding = builder_.CreateString(encodingname);
  const flatbuffers::Offset<flatbuffers::String> profilename = builder_.CreateString(name);
  const flatbuffers::Offset<flatbuffers::String> profiletoken = builder_.CreateString(token);
  builder_.Finish(quarvex::CreateSetMediaProfileRequest(builder_, profiletoken, profilename, mediavideosourcetoken,
                                                        mediavideoencodertoken, encoding, width, height, framerate,
                                                        bitrate, h264, mjpg));
  AppendFrame(quarvex::Message{kinds::setmediaprofile::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendSetDisplay(uint64_t token, const std::string& name, const std::string& location,
                            const std::string& address, const std::string& text) {
  builder_.Clear();
  // The locals pair with the parameters as fourth for text, where for address, place for location
  // and title for name. They share one type, so a wrong pairing in the call below would still
  // compile.
  const flatbuffers::Offset<flatbuffers::String> fourth = builder_.CreateString(text);
  const flatbuffers::Offset<flatbuffers::String> where = builder_.CreateString(address);
  const flatbuffers::Offset<flatbuffers::String> place = builder_.CreateString(location);
  const flatbuffers::Offset<flatbuffers::String> title = builder_.CreateString(name);
  builder_.Finish(quarvex::CreateSetDisplayRequest(builder_, token, title, place, where, fourth));
  AppendFrame(quarvex::Message{kinds::setdisplay::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

// clang-format off
QUARVEX_SEND_CREATED(SetDisplayPane, setdisplaypane, (uint64_t displaytoken, uint64_t layouttoken, uint64_t panetoken, uint64_t deviceidentifier, uint64_t recordingtoken, uint32_t recordingtrackid), (displaytoken, layouttoken, panetoken, deviceidentifier, recordingtoken, recordingtrackid))
// clang-format on

}  // namespace quarvex::client
