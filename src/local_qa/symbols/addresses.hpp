#pragma once
// Web and e-mail addresses in a segment's text (`findAddresses`): each with a key that two
// spellings of one address share, so the symbol rules can compare them by count and
// leave them alone elsewhere.
#include <string>
#include <string_view>
#include <vector>

namespace sorvantide::local_qa::symbols {

struct AddressToken {
  std::u16string text;
  std::size_t index = 0;
  std::string key;  // "url:" + the parsed address, or "email:" + local part "@" domain (lower case)
};

// Every web and e-mail address of `text`, sorted by position. An e-mail address that
// starts inside a web address is not listed again.
std::vector<AddressToken> find_addresses(std::u16string_view text);

}  // namespace sorvantide::local_qa::symbols
