/*
 * Encodes file names for the page. The two piece functions hold the rules; the whole-name
 * functions copy plain bytes directly and leave the rest to them, so both ways must give the same
 * text.
 */
#include "vitrine/page/link_text.h"

#include <string_view>

#include "vitrine/page/page_text.h"

namespace {

bool IsUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

bool IsSubDelimiter(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

}  // namespace

LinkPiece LinkTargetPiece(char c) {
  // Comes before the sub-delimiter test, which would let "&" through bare.
  if (c == '&') return "&amp;";
  if (IsUnreserved(c) || IsSubDelimiter(c)) return LinkPiece(std::string_view(&c, 1));
  LinkPiece piece("%");
  // Without the cast, a byte such as 0xC3 could be negative where char is signed.
  piece.Append(HexText(static_cast<unsigned char>(c), 2).view());
  return piece;
}

LinkPiece LinkTextPiece(std::string_view name, std::size_t* pos) {
  std::size_t start = *pos;
  char32_t code_point = 0;
  // The bytes C3 BC decode to 252 and become "&#252;".
  if (NextUtf8(name, pos, &code_point) && code_point >= 0x80) {
    return Join("&#", DecimalText(code_point), ";");
  }
  *pos = start + 1;
  // ASCII, or a byte that starts no valid UTF-8 character: just this one byte is consumed, and the
  // next is judged afresh.
  char c = name[start];
  if (IsControlByte(c)) return LinkPiece(std::string_view(&kControlStandIn, 1));
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    default:
      return LinkPiece(std::string_view(&c, 1));
  }
}

std::string LinkTarget(std::string_view name) {
  std::string target;
  target.reserve(name.size());
  for (char c : name) {
    if (IsUnreserved(c)) {
      target += c;
    } else {
      target += LinkTargetPiece(c).view();
    }
  }
  return target;
}

std::string LinkText(std::string_view name) {
  std::string text;
  text.reserve(name.size());
  for (std::size_t pos = 0; pos < name.size();) {
    const char c = name[pos];
    // A character given a special form in LinkTextPiece must be excluded here too, or it would be
    // copied raw.
    if (static_cast<unsigned char>(c) < 0x80 && c != '&' && c != '<' && c != '>' && c != '"' && !IsControlByte(c)) {
      text += c;
      ++pos;
    } else {
      text += LinkTextPiece(name, &pos).view();
    }
  }
  return text;
}

std::string PlainUrl(std::string link_target) {
  // The search goes on behind the "&" it keeps, so nothing is decoded twice: "&amp;amp;" becomes
  // "&amp;", not "&".
  for (std::size_t at = link_target.find("&amp;"); at != std::string::npos; at = link_target.find("&amp;", at + 1)) {
    link_target.erase(at + 1, 4);
  }
  return link_target;
}
