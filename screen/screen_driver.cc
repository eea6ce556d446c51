/*
 * Writes marked-up screens into an in-memory screen, shows that on the terminal, and runs the
 * dialogue of input screens key by key. The markup writer turns the text into cells plus a field
 * list, and a FieldEditor built for each readable field supplies the characters to draw and holds
 * the user's edits. The closing mark decides the path: an input list goes to the key loop, which
 * writes variables when the last field is finished; other lists are drawn and the call returns.
 * Drawing passes through show(), whose recorded time and unshown flag let progress screens and
 * poll_key postpone it.
 */
#include "screen/screen_driver.h"

#include <algorithm>

#include "screen/field_editor.h"

namespace rd {

namespace {

void draw(VirtualScreen& screen, const FieldEditor& field, bool high) {
  std::string shown = field.shown();
  for (size_t i = 0; i < shown.size(); ++i) {
    screen.at(field.spec().row, field.spec().column + static_cast<int>(i)) =
        ScreenCell{static_cast<uint8_t>(shown[i]), high};
  }
}

// A negative count uses no values, and a count larger than the vector is cut to it: 5 with two
// values gives 2. The callers index values[i] below this limit.
size_t used_values(const std::vector<ScreenValue>& values, int16_t count) {
  return std::min<size_t>(values.size(), count < 0 ? 0 : static_cast<size_t>(count));
}

}  // namespace

ScreenDriver::ScreenDriver(Terminal& terminal, Clock& clock)
    : terminal_(terminal), clock_(clock), drawn_at_(clock.milliseconds()) {}

void ScreenDriver::show() {
  // The writer's cursor is published before the terminal gets the screen, so that the drawing
  // carries the current position.
  writer_.publish_cursor();
  terminal_.show(screen_);
  drawn_at_ = clock_.milliseconds();
  progress_unshown_ = false;
}

bool ScreenDriver::progress_due() { return clock_.milliseconds() - drawn_at_ >= kProgressInterval; }

void ScreenDriver::show_screen(const TextRun& text, int16_t& status, const std::vector<ScreenValue>& values,
                               const int16_t& count) {
  FieldList list = writer_.write(text, [this] { terminal_.bell(); });
  const size_t used = used_values(values, count);
  if (list.closing == ClosingMark::kInput) {
    status = edit_fields(list, values, used);
    return;
  }
  write_fields(list, values, used);
  status = 0;
  show();
}

void ScreenDriver::show_progress(const TextRun& text, const std::vector<ScreenValue>& values,
                                 const int16_t& count) {
  FieldList list = writer_.write(text, [this] { terminal_.bell(); });
  const size_t used = used_values(values, count);
  // The empty list "<>" closes like an input screen, but has nothing to ask.
  const bool asks = list.closing == ClosingMark::kInput && std::any_of(list.fields.begin(), list.fields.end(),
                                                                       [](const auto& f) { return bool(f); });
  if (asks) {
    edit_fields(list, values, used);
    return;
  }
  write_fields(list, values, used);
  if (progress_due()) {
    show();
  } else {
    progress_unshown_ = true;
  }
}

void ScreenDriver::write_fields(const FieldList& list, const std::vector<ScreenValue>& values, size_t count) {
  for (size_t i = 0; i < list.fields.size(); ++i) {
    // A skipped field still uses up its index i, so its value is skipped too and later fields keep
    // theirs.
    if (!list.fields[i]) continue;
    FieldEditor field(*list.fields[i], i < count ? &values[i] : nullptr, configuration_);
    draw(screen_, field, list.high);
  }
}

int16_t ScreenDriver::edit_fields(const FieldList& list, const std::vector<ScreenValue>& values,
                                  size_t count) {
  std::vector<FieldEditor> fields;
  for (size_t i = 0; i < list.fields.size(); ++i) {
    if (!list.fields[i]) continue;
    fields.emplace_back(*list.fields[i], i < count ? &values[i] : nullptr, configuration_);
    draw(screen_, fields.back(), list.high);
  }
  if (fields.empty()) {
    show();
    return 0;
  }

  size_t current = 0;
  fields[current].enter();
  for (;;) {
    // The reference is bound for one pass: after Up or Down changes current, field still means the
    // field just left, and so does the draw at the end of the loop.
    FieldEditor& field = fields[current];
    writer_.set_cursor(field.spec().row, field.spec().column + field.cursor());
    show();
    KeyStroke stroke = terminal_.wait_key();
    if (stroke.is_paste) {
      // One bell for whatever the field could not take, however much that was.
      if (!field.paste(stroke.pasted)) terminal_.bell();
      draw(screen_, field, list.high);
      continue;
    }
    int key = configuration_.match(stroke);
    bool taken = true;
    switch (key) {
      case TerminalConfiguration::kEscape:
        show();
        return 2;
      case TerminalConfiguration::kReturn:
      case TerminalConfiguration::kDown:
      case TerminalConfiguration::kUp: {
        // Checked before the direction is looked at, so a number too large for its variable holds
        // the user here for Up as well, even on the first field.
        if (!field.can_leave()) {
          taken = false;
          break;
        }
        if (key == TerminalConfiguration::kUp && current == 0) break;
        field.leave();
        draw(screen_, field, list.high);
        if (key == TerminalConfiguration::kUp) {
          --current;
        } else if (current + 1 < fields.size()) {
          ++current;
        } else {
          // One changed field is enough for status 1. changed() is asked before store(), which may
          // make the variable equal to the edit.
          bool changed = false;
          for (const FieldEditor& each : fields) {
            if (each.changed()) changed = true;
            each.store();
          }
          show();
          return changed ? 1 : 0;
        }
        fields[current].enter();
        break;
      }
      case TerminalConfiguration::kHome:
        taken = field.home();
        break;
      case TerminalConfiguration::kLeft:
        taken = field.left();
        break;
      case TerminalConfiguration::kRight:
        taken = field.right();
        break;
      case TerminalConfiguration::kDelete:
        taken = field.delete_at_cursor();
        break;
      case TerminalConfiguration::kBackspace:
        taken = field.backspace();
        break;
      case TerminalConfiguration::kNoKey:
        // Character 0 belongs to a stroke that carries a scan code instead of a character, so it
        // is refused here rather than typed.
        taken = stroke.character != 0 && field.type(stroke.character);
        break;
      default:
        taken = false;
        break;
    }
    if (!taken) terminal_.bell();
    draw(screen_, field, list.high);
  }
}

void ScreenDriver::install_configuration(const std::string& configuration, int16_t& errors) {
  int faults = 0;
  TerminalConfiguration parsed = TerminalConfiguration::parse(configuration, faults);
  errors = static_cast<int16_t>(faults);
  if (faults == 0) configuration_ = parsed;
}

void ScreenDriver::read_key(int16_t& key) {
  show();
  key = static_cast<int16_t>(configuration_.match(terminal_.wait_key()));
}

void ScreenDriver::poll_key(int16_t& key) {
  // The flag is tested first, so with nothing left unshown a poll neither reads the clock nor
  // draws.
  if (progress_unshown_ && progress_due()) show();
  std::optional<KeyStroke> stroke = terminal_.poll_key();
  key = stroke ? static_cast<int16_t>(configuration_.match(*stroke)) : int16_t{-2};
}

}  // namespace rd
