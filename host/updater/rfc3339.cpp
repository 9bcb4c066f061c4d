// RFC 3339 "date-time" (section 5.6) checked by hand: the grammar is small and a
// general date library would accept forms the release description must refuse.
#include "updater/rfc3339.hpp"

namespace velmo::updater {
namespace {

// Checks a date-time in one pass from left to right: date, time, optional fraction, then zone.
// Cursor's readers advance over what they match, and the first mismatch ends the check. Only the
// verdict is returned, not the parsed time.
class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}

  // Reads exactly `count` digits as a number.
  bool digits(int count, int& out) {
    out = 0;
    for (int i = 0; i < count; ++i) {
      if (pos_ >= s_.size() || s_[pos_] < '0' || s_[pos_] > '9') return false;
      out = out * 10 + (s_[pos_++] - '0');
    }
    return true;
  }
  bool one_of(std::string_view chars) {
    if (pos_ >= s_.size() || chars.find(s_[pos_]) == std::string_view::npos) return false;
    ++pos_;
    return true;
  }
  bool peek_is(char c) const { return pos_ < s_.size() && s_[pos_] == c; }
  bool skip_digits() {
    std::size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    return pos_ > start;
  }
  bool at_end() const { return pos_ == s_.size(); }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

// The month must be 1 to 12, as it indexes the table. 2000 is a leap year, 1900 is not.
int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

bool is_rfc3339_date_time(std::string_view text) {
  Cursor c(text);
  int year, month, day, hour, minute, second;
  if (!c.digits(4, year) || !c.one_of("-") || !c.digits(2, month) || !c.one_of("-") || !c.digits(2, day)) {
    return false;
  }
  // The month is tested first, so days_in_month is never called with 0 or 13.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
  if (!c.one_of("Tt") || !c.digits(2, hour) || !c.one_of(":") || !c.digits(2, minute) || !c.one_of(":") ||
      !c.digits(2, second)) {
    return false;
  }
  // Second 60 is a leap second, accepted at any hour and minute.
  if (hour > 23 || minute > 59 || second > 60) return false;
  // A dot needs at least one digit after it.
  if (c.peek_is('.') && (!c.one_of(".") || !c.skip_digits())) return false;
  // A zone is required: Z, or an offset such as +05:30.
  if (!c.one_of("Zz")) {
    int offset_hour, offset_minute;
    if (!c.one_of("+-") || !c.digits(2, offset_hour) || !c.one_of(":") || !c.digits(2, offset_minute)) {
      return false;
    }
    if (offset_hour > 23 || offset_minute > 59) return false;
  }
  // Text left over after the zone is refused.
  return c.at_end();
}

}  // namespace velmo::updater
