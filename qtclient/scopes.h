#pragma once
// The ONVIF scopes of a discovered device, as its hello carried them, and the questions a
// user interface asks of them. Copies share the list, so a copy can be read on any thread.

#include <cstdint>
#include <string>
#include <vector>

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <boost/optional/optional.hpp>

namespace client {

class Scopes {
 public:
  Scopes() = default;
  // Every scope decoded from UTF-8, in order.
  explicit Scopes(const std::vector<std::string>& scopes);

  // The percent-decoded value of the first scope in the category; null when none has it.
  QString GetHardware() const;
  QString GetMacAddress() const;
  QString GetName() const;
  // The percent-decoded values of every scope in the category, in order.
  QStringList GetLocations() const;
  QStringList GetModels() const;
  QStringList GetNames() const;
  // The product's identifier of the device: the first identifier scope only, read as a
  // decimal number; empty when it is none or no scope carries one.
  boost::optional<uint64_t> GetIdentifier() const;
  // Whether the device names the product as its maker (one of the product's own servers).
  bool IsQuarvex() const;
  bool HasAudioEncoder() const;
  bool HasVideoEncoder() const;
  bool HasStreaming() const;

  const QStringList& Texts() const { return scopes_; }

 private:
  QStringList scopes_;
};

}  // namespace client

Q_DECLARE_METATYPE(client::Scopes)
