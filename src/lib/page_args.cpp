#include "lib/page_args.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "lib/json/read_error.h"

namespace tavix {

namespace {

using Json = nlohmann::json;

// Builds the value from nlohmann's parser events, as its own DOM builder does, and notes every
// key that an object gives twice together with where it sits.
class RepeatNotingBuilder final : public nlohmann::json_sax<Json> {
 public:
  // `args_member`: the member of the root object that holds the arguments; none when the
  // root is the arguments themselves.
  explicit RepeatNotingBuilder(std::optional<std::string_view> args_member)
      : args_member_(args_member) {}

  Json take_value() && { return std::move(root_); }
  std::map<std::string, std::string, std::less<>> take_refused() && { return std::move(refused_); }
  bool repeat_outside_args() const { return repeat_outside_args_; }

  bool null() override { return add(nullptr); }
  bool boolean(bool value) override { return add(value); }
  bool number_integer(number_integer_t value) override { return add(value); }
  bool number_unsigned(number_unsigned_t value) override { return add(value); }
  bool number_float(number_float_t value, const string_t&) override { return add(value); }
  bool string(string_t& value) override { return add(std::move(value)); }
  // JSON text holds no binary values.
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(Json::object(), true); }
  bool start_array(std::size_t) override { return open(Json::array(), false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    Frame& frame = frames_.back();
    if (!frame.keys.insert(name).second) note_repeat(name);
    frame.key = std::move(name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  struct Frame {
    Json* value;
    bool is_object;
    std::unordered_set<std::string> keys;  // the keys of an object so far
    std::string key;                       // an object's latest key
  };

  // Places `value` where the parser is and returns where it now lives.
  Json* place(Json value) {
    if (frames_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Frame& frame = frames_.back();
    if (!frame.is_object) {
      frame.value->push_back(std::move(value));
      return &frame.value->back();
    }
    Json& member = (*frame.value)[frame.key];
    member = std::move(value);
    return &member;
  }
  bool add(Json value) {
    place(std::move(value));
    return true;
  }
  bool open(Json empty, bool is_object) {
    Json* value = place(std::move(empty));
    frames_.push_back(Frame{value, is_object, {}, {}});
    return true;
  }
  bool close() {
    frames_.pop_back();
    return true;
  }

  // `name` came a second time in the innermost object.
  void note_repeat(const std::string& name) {
    std::size_t args_frame = 0;
    if (args_member_) {
      if (frames_.size() == 1 || frames_.front().key != *args_member_) {
        repeat_outside_args_ = true;
        return;
      }
      args_frame = 1;
    }
    // Arguments that are no object have no argument to read.
    if (!frames_[args_frame].is_object) return;
    const std::string& argument = frames_.size() == args_frame + 1 ? name : frames_[args_frame].key;
    refused_.try_emplace(argument, json::duplicate_field(name).message);
  }

  std::optional<std::string_view> args_member_;
  Json root_;
  std::vector<Frame> frames_;
  std::map<std::string, std::string, std::less<>> refused_;
  bool repeat_outside_args_ = false;
};

}  // namespace

std::optional<PageArgs> parse_page_args(std::string_view text) {
  RepeatNotingBuilder builder(std::nullopt);
  if (!Json::sax_parse(text, &builder)) return std::nullopt;
  PageArgs args;
  args.refused = std::move(builder).take_refused();
  args.object = std::move(builder).take_value();
  return args;
}

std::optional<PageMessage> parse_page_message(std::string_view text) {
  static constexpr std::string_view kArgsMember = "args";
  RepeatNotingBuilder builder(kArgsMember);
  if (!Json::sax_parse(text, &builder) || builder.repeat_outside_args()) return std::nullopt;
  PageMessage parsed;
  parsed.args.refused = std::move(builder).take_refused();
  parsed.message = std::move(builder).take_value();
  if (parsed.message.is_object()) {
    if (auto found = parsed.message.find(kArgsMember); found != parsed.message.end()) {
      parsed.args.object = std::move(*found);
      parsed.message.erase(found);
    }
  }
  return parsed;
}

}  // namespace tavix
