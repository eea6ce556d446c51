/*
 * Plays a test's key script to code that waits for keys or polls for them. Scripts are parsed into
 * keystrokes and queued: waiting takes from one queue, while polling takes from its own and turns
 * to the waiting queue only when its own is empty and the test allows it. Screens are recorded
 * along the way for the test to inspect.
 */
#include "testing/scripted_terminal.h"

#include <map>

#include "host/code_page_437.h"

namespace rd {

namespace {

const std::map<std::string_view, KeyStroke>& named_keys() {
  static const std::map<std::string_view, KeyStroke> keys = {
      {"RET", {13, 0}},
      {"ESC", {27, 0}},
      {"BS", {8, 0}},
      {"TAB", {9, 0}},
      {"F1", {0, scan_code::kF1}},
      {"F2", {0, scan_code::kF2}},
      {"F3", {0, scan_code::kF3}},
      {"F4", {0, scan_code::kF4}},
      {"F9", {0, scan_code::kF9}},
      {"HOME", {0, scan_code::kHome}},
      {"UP", {0, scan_code::kUp}},
      {"DOWN", {0, scan_code::kDown}},
      {"LEFT", {0, scan_code::kLeft}},
      {"RIGHT", {0, scan_code::kRight}},
      {"DEL", {0, scan_code::kDel}},
  };
  return keys;
}

}  // namespace

std::vector<KeyStroke> ScriptedTerminal::parse(std::string_view keys) {
  std::vector<KeyStroke> strokes;
  std::string plain;
  // Plain text is gathered and converted in one go, so a character of several UTF-8 bytes is never
  // split. Flushing before a named key keeps the order: "A{F1}B" gives A, F1, B.
  auto flush_plain = [&] {
    for (char byte : utf8_to_cp437(plain)) strokes.push_back({static_cast<uint8_t>(byte), 0});
    plain.clear();
  };
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != '{') {
      plain += keys[i];
      continue;
    }
    if (i + 1 < keys.size() && keys[i + 1] == '{') {
      plain += '{';
      ++i;
      continue;
    }
    size_t close = keys.find('}', i);
    if (close == std::string_view::npos) throw std::invalid_argument("unclosed { in key script");
    auto name = keys.substr(i + 1, close - i - 1);
    auto found = named_keys().find(name);
    if (found == named_keys().end()) throw std::invalid_argument("unknown key {" + std::string(name) + "}");
    flush_plain();
    strokes.push_back(found->second);
    i = close;
  }
  flush_plain();
  return strokes;
}

void ScriptedTerminal::type(std::string_view keys) {
  for (KeyStroke key : parse(keys)) script_.push_back(key);
}

void ScriptedTerminal::paste(std::string_view text) {
  std::string bytes = utf8_to_cp437(text);
  for (char& c : bytes) {
    if (c == '\n') c = 13;
  }
  script_.push_back(KeyStroke::paste(std::move(bytes)));
}

KeyStroke ScriptedTerminal::wait_key() {
  waits_.push_back(screen_);
  if (script_.empty() && at_script_end_) {
    // The hook is cleared before it runs, so it runs once even if it waits for a key itself; it
    // may queue more keys, hence the second look at the script.
    std::function<void()> probe = std::move(at_script_end_);
    at_script_end_ = nullptr;
    probe();
  }
  if (script_.empty()) throw ScriptExhausted(screen_.dump());
  KeyStroke key = script_.front();
  script_.pop_front();
  return key;
}

void ScriptedTerminal::press_while_polling(std::string_view keys, int polls_before) {
  for (KeyStroke key : parse(keys)) {
    polled_.push_back({polls_before, key});
    // Only the first key is held back: with 2, two polls give nothing, the third gives the first
    // key and the fourth the next.
    polls_before = 0;
  }
}

void ScriptedTerminal::press_after_a_pause(std::string_view keys, std::chrono::milliseconds gap) {
  for (KeyStroke key : parse(keys)) polled_.push_back({0, key, gap});
}

std::optional<KeyStroke> ScriptedTerminal::poll_key() {
  ++polls_;
  const auto now = std::chrono::steady_clock::now();
  // The gap is measured between two successive polls, so the first poll ever cannot meet it. With
  // a gap of 50 ms, polls at 0, 20 and 80 ms deliver the key on the third.
  const bool after_a_pause = last_poll_ && !polled_.empty() && now - *last_poll_ >= polled_.front().gap;
  last_poll_ = now;
  if (!polled_.empty()) {
    if (polled_.front().gap.count() > 0 && !after_a_pause) return std::nullopt;
    if (polled_.front().polls_before > 0) {
      --polled_.front().polls_before;
      return std::nullopt;
    }
    KeyStroke key = polled_.front().key;
    polled_.pop_front();
    polled_screens_.push_back(screen_);
    return key;
  }
  if (!poll_sees_script_ || script_.empty()) return std::nullopt;
  KeyStroke key = script_.front();
  script_.pop_front();
  return key;
}

}  // namespace rd
