/*
 * Converts UTF-8 to ICU's UTF-16 strings, applies a case mapping or NFC, and converts back, so
 * that callers handle only UTF-8. Ill-formed input bytes come out of the conversion as U+FFFD. The
 * character test takes a single code point and needs no conversion.
 */
#include "lib/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace tavix {

namespace {

icu::UnicodeString to_unicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string to_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string lower_case(std::string_view text) {
  icu::UnicodeString unicode = to_unicode(text);
  unicode.toLower(icu::Locale::getRoot());
  return to_utf8(unicode);
}

std::string upper_case(std::string_view text) {
  icu::UnicodeString unicode = to_unicode(text);
  unicode.toUpper(icu::Locale::getRoot());
  return to_utf8(unicode);
}

std::string composed_form(std::string_view text) {
  // Plain ASCII is already composed, the usual case for a folder name.
  bool ascii = true;
  for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  // Without ICU's normalization data, or when normalizing fails below, the input comes back byte
  // for byte, ill-formed sequences included.
  if (U_FAILURE(status)) return std::string(text);
  const icu::UnicodeString composed = nfc->normalize(to_unicode(text), status);
  if (U_FAILURE(status)) return std::string(text);
  return to_utf8(composed);
}

bool is_letter_or_digit(char32_t code_point) {
  if (code_point < 0x80) {
    return (code_point >= 'a' && code_point <= 'z') || (code_point >= 'A' && code_point <= 'Z') ||
           (code_point >= '0' && code_point <= '9');
  }
  const auto c = static_cast<UChar32>(code_point);
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  // Numbers outside the Alphabetic property still count: superscript two (U+00B2) is category No,
  // so it passes here.
  const auto category = u_charType(c);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
         category == U_OTHER_NUMBER;
}

}  // namespace tavix
