/*
 * Takes page requests from two transports, puts both through one permission decision and sends
 * each answer back the way its request came. Scheme requests have their key tested by the screen,
 * so the handler relies on that screen having run first; posted messages have it tested while they
 * are read. A large answer to a message may wait in the data queue until a later fetch command,
 * decided by the same code, takes it out.
 */
#include "host/page_bridge.hpp"

#include <cstdio>

#include "host/channel.hpp"
#include "host/fallback_message.hpp"
#include "host/page_call.hpp"
#include "host/scheme_request.hpp"
#include "host/scheme_response.hpp"
#include "permissions/command_registry.hpp"

namespace nolva::host {

namespace {

void write_line_to_stderr(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

PageBridge::PageBridge(KeyTest key_matches, CommandCheck check, ReportLine report)
    : key_matches_(std::move(key_matches)),
      check_(std::move(check)),
      report_(report ? std::move(report) : ReportLine(write_line_to_stderr)) {}

void PageBridge::report_wrong_key() const { report_(kWrongKeyLine); }

bool PageBridge::admits_scheme_request(const shell::WebRequest& head) {
  // Other methods pass without a key test; the handler answers them with the preflight or a 405
  // before any command is read.
  if (head.method != "POST" || !carries_wrong_key(head.headers, key_matches_)) return true;
  report_wrong_key();
  return false;
}

void PageBridge::handle_scheme_request(const shell::WebViewRef& webview, shell::WebRequest request,
                                       shell::Responder respond) {
  if (request.method == "OPTIONS") return respond(preflight_answer());
  if (request.method != "POST") return respond(text_answer(405, "only POST and OPTIONS are allowed"));
  const auto view = webview.lock();
  if (!view) return respond(text_answer(500, "failed to acquire webview reference"));

  auto outcome = read_scheme_request(std::move(request));
  if (auto* refusal = std::get_if<SchemeRefusal>(&outcome)) return respond(text_answer(500, refusal->text));
  respond(invoke_answer(answer(std::get<InvokeRequest>(outcome), *view)));
}

void PageBridge::handle_message(const shell::WebViewRef& webview, std::string_view source_url,
                                std::string_view message) {
  const auto view = webview.lock();
  // With the view gone there is no page to evaluate a script in, so the message is dropped
  // unanswered.
  if (!view) return;
  auto outcome = read_fallback_message(message, source_url, key_matches_);
  // No script is evaluated here, so the page gets no answer and only the report line tells of the
  // drop.
  if (std::holds_alternative<WrongBridgeKey>(outcome)) return report_wrong_key();
  if (auto* refusal = std::get_if<MessageRefusal>(&outcome)) {
    return view->evaluate_script(console_error_script(refusal->text));
  }
  const auto& request = std::get<FallbackRequest>(outcome);
  // The answer is complete before the script builder runs, so a fetched body has left the queue
  // before a large answer could be stored in it.
  view->evaluate_script(fallback_answer_script(request, answer(request.request, *view), *channel_data_));
}

InvokeResponse PageBridge::answer(const InvokeRequest& request, const shell::WebView& webview) {
  auto outcome = check_(request.command, webview.window_label(), webview.label(), request.page_url);
  switch (outcome.kind) {
    case permissions::CheckOutcome::Kind::refused:
    case permissions::CheckOutcome::Kind::not_found:
      return InvokeResponse::error_text(std::move(outcome.text));
    case permissions::CheckOutcome::Kind::exempt:  // the channel-data fetch, which the bridge serves itself
      return fetch_channel_data(request.headers, *channel_data_);
    case permissions::CheckOutcome::Kind::allowed:
      break;
  }
  // The bridge itself runs no commands: to it every command that got this far is one that nothing handles.
  return InvokeResponse::error_text(permissions::not_found_text({}, request.command).value_or(""));
}

}  // namespace nolva::host
