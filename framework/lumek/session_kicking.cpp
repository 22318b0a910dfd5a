#include "framework/lumek/context.h"
#include "framework/menus/menus.h"
#include "framework/lumek/session_upkeep.h"

namespace lumek {

const RoomMember* session_find_member(const std::vector<RoomMember>& members, const std::string& member_id) {
  for (const RoomMember& m : members)
    if (m.member_id == member_id) return &m;
  return nullptr;
}

std::string session_member_name(const RoomMember& member) {
  if (!member.display_name.empty()) return member.display_name;
  if (!member.member_id.empty()) return member.member_id;
  return "Remote player";
}

bool session_kick_direct_player(FrameworkContext& ctx, const RoomMember& chosen, std::string& out) {
  // The caller usually passes an entry of the remote member list, which the
  // kick hook may replace (a transport reporting its players at once).
  const RoomMember member = chosen;
  ctx.ensure_defaults();
  session_ensure_defaults(ctx);
  SessionState& s = ctx.session;
  if (!s.in_session || !s.hosting) return session_refuse(ctx, "Only the host can kick direct players", out);
  if (member.member_id.empty() || member.member_id == s.member_id || member.is_host)
    return session_refuse(ctx, "Cannot kick that player", out);
  const SessionHooks& h = ctx.session_hooks;
  if (!h.kick) return session_refuse(ctx, "Direct kick is not available for this game", out);
  TransportResult r;
  h.kick(r, h.kick_user_data, s, member);
  if (!r.ok) return session_refuse(ctx, r.message.empty() ? "Cannot kick player" : r.message, out);
  out = r.message.empty() ? "Kicked " + session_member_name(member) : r.message;
  session_set_status(ctx, out);
  menu_toast(ctx, out);
  return true;
}

}  // namespace lumek
