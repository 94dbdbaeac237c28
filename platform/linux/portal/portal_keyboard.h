// The keyboard interface through the desktop portal's remote desktop (GNOME,
// KDE and other desktops whose portal implements it). Every character of a
// line goes as its keysym (Unicode keysyms beyond Latin-1), pressed and
// released, then Enter. The session starts at Open; the desktop may ask the
// user first. Lines that come while it starts wait and are typed, in order,
// once it runs. When the desktop closes the session the next line starts a new
// one (with the kept restore token the desktop does not ask again); a refused
// permission is told once and then nothing more is typed.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <deque>
#include <memory>
#include <string>

#include "platform/linux/portal/portal_session.h"
#include "platform/linux/typing/line_typing_backend.h"

namespace vellum::portal {

class PortalKeyboardBackend : public typing::LineTypingBackend {
 public:
  // Lines kept while the session starts; older ones are dropped beyond this.
  static constexpr size_t kMaxWaitingLines = 16;

  // Null with `error` set when the bus has no usable portal. `token_file`
  // keeps the restore token between starts.
  static std::unique_ptr<PortalKeyboardBackend> Open(QDBusConnection bus, const QString& token_file,
                                                     std::string* error);
  ~PortalKeyboardBackend() override;

  PortalSession::State state() const { return session_->state(); }
  size_t waiting_lines() const { return waiting_.size(); }

 protected:
  bool TypeLine(const std::u32string& text, bool enter) override;

 private:
  struct Line {
    std::u32string text;
    bool enter;
  };
  explicit PortalKeyboardBackend(std::unique_ptr<PortalSession> session);
  void OnStateChanged();
  bool Send(const Line& line);

  std::unique_ptr<PortalSession> session_;
  std::deque<Line> waiting_;
};

}  // namespace vellum::portal
