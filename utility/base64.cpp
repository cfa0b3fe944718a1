/*
 * Encodes and decodes base64 by moving bytes through a two-link chain, OpenSSL's base64 filter on
 * top of a memory BIO. Encoding writes raw bytes into the filter and collects the text at the
 * memory end; decoding puts the text at the memory end and reads raw bytes from the filter. A
 * failure on either way gives an empty result.
 */
#include "utility/base64.h"

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <memory>

namespace utility {

namespace {

struct BioFreeAll {
  void operator()(BIO* bio) const { BIO_free_all(bio); }
};
using BioChain = std::unique_ptr<BIO, BioFreeAll>;

// A base64 filter without line breaks stacked on `sink`; owns both.
BioChain Base64Over(BIO* sink) {
  if (sink == nullptr) return nullptr;
  BIO* filter = BIO_new(BIO_f_base64());
  if (filter == nullptr) {
    BIO_free(sink);
    return nullptr;
  }
  BIO_set_flags(filter, BIO_FLAGS_BASE64_NO_NL);
  return BioChain(BIO_push(filter, sink));
}

}  // namespace

std::string Base64Encode(std::string_view text) {
  // Lengths beyond 32 bits go through in pieces; the encoder keeps state between writes.
  BioChain chain = Base64Over(BIO_new(BIO_s_mem()));
  if (!chain) return {};
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    const int piece = static_cast<int>(std::min<size_t>(left, 1u << 30));
    if (BIO_write(chain.get(), data, piece) != piece) return {};
    data += piece;
    left -= static_cast<size_t>(piece);
  }
  // The filter holds back an incomplete group of 3 bytes; the flush encodes it with its padding,
  // so reading the memory earlier would lose the tail.
  if (BIO_flush(chain.get()) != 1) return {};
  BUF_MEM* mem = nullptr;
  BIO_get_mem_ptr(BIO_next(chain.get()), &mem);
  if (mem == nullptr) return {};
  // The BIO owns this buffer, so the text is copied out before the chain is freed.
  return std::string(mem->data, mem->length);
}

std::string Base64Encode(const void* data, uint32_t length) {
  return Base64Encode(std::string_view(static_cast<const char*>(data), length));
}

std::vector<uint8_t> Base64Decode(std::string text) {
  if (text.empty() || text.size() % 4 != 0 || text.size() > INT_MAX) return {};
  size_t padding = 0;
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "==") == 0) {
    padding = 2;
  } else if (text.back() == '=') {
    padding = 1;
  }
  // The memory BIO reads `text` in place, so `text` has to outlive the chain.
  BioChain chain = Base64Over(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  if (!chain) return {};
  // "QUI=" gives 4 * 3 / 4 - 1 + 1 = 3 bytes of room for 2 decoded ones; the resize below trims to
  // what was read.
  std::vector<uint8_t> out(text.size() * 3 / 4 - padding + 1, 0);
  // The read asks for no more than the buffer holds, whatever the padding claims.
  const int got = BIO_read(chain.get(), out.data(), static_cast<int>(out.size()));
  if (got < 0) return {};
  out.resize(static_cast<size_t>(got));
  return out;
}

bool IsBase64(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '/';
}

}  // namespace utility
