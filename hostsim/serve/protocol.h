// What hostsim serve's processes say to each other: every message on the pipe between the
// server and a session's child (one JSON object a line, channel.h) and every event the server
// streams to the pages (Server-Sent Events, one JSON object each). Each object names its kind
// in the field kKind; the comments list the other fields. app.js handles the events.
#pragma once

namespace hostsim::protocol {

// The field that holds the kind of every message and event.
inline constexpr char kKind[] = "t";

// The server to the child.
//
// The first line has no kind: it starts the session.
//   plugins   [path]: the plug-ins, loaded in this order
//   host_dir  the host's own directory ("" for none)
//   lib_dirs  [path]: where BLOCKLIB looks for block libraries after host_dir, in order
//   mm        drawing units per millimetre
//   restore   (only when the session so far is replayed first) {commands: [name], answers:
//             the answers text of those commands, as an answers file holds it}
//   open      (only for a session that starts from a drawing) its plain file name in the
//             working directory, opened before the plug-ins are loaded
namespace to_child {

// Runs a command: a plug-in's, a host command, or MENU:LABEL. command: its name.
inline constexpr char kRun[] = "run";
// Runs a menu item that names no plug-in command as a host command script.
// label: the item's label; script: its item line and input lines, each ending in a line feed.
inline constexpr char kScript[] = "script";
// The answer to the request that waits. line: one line in the answers file's words
// ("point 3,4", "drag 5,6", "cancel"); a "drag" is a rubber band's pointer move.
inline constexpr char kAnswer[] = "answer";
// Writes the drawing to a file. id: the number the answer (kExported) repeats; format:
// "json", "svg", "dxf" or "sld"; name: a plain file name in the working directory.
inline constexpr char kExport[] = "export";
// Calls the plug-ins' save callbacks, before a session is saved. id: as for kExport.
inline constexpr char kSaveCallback[] = "save_callback";
// Ends the child: the plug-ins' exit callbacks run. No fields.
inline constexpr char kQuit[] = "quit";

}  // namespace to_child

// The child to the server.
namespace to_server {

// The plug-ins are loaded (and the restored commands ran). plugins: [{path, registered: [the
// command names they registered], functions: {command: the function it runs}, exported: [the
// functions that can be run by name]}]; host_commands: [the names of the host's own commands];
// host_command_texts: {name: {prompts, makes}}, what each asks and makes, as its tooltip;
// colors: the "#rrggbb" of every colour number, 0 to 255.
inline constexpr char kReady[] = "ready";
// A journal line. line: the journal's object.
inline constexpr char kJournal[] = "journal";
// The drawing changed. changed: [entity, as the drawing file holds it]; erased: [id]; and,
// when blocks were defined, blocks: {name: {base, entities}}, before the inserts that draw them.
inline constexpr char kDrawing[] = "drawing";
// A tool menu was loaded. menu: {path, title, items: [{label, command, input: [line]}]}.
inline constexpr char kMenu[] = "menu";
// A command or menu item began. command: its name, or the item's label.
inline constexpr char kStarted[] = "started";
// The plug-in waits for input. request: what it asks for ({fn, prompt, takes: [kind of
// answer], default, choices: [keyword], rubber_band, base, and for an icon menu library,
// layout and slides: [{name, svg}]}), left out when again: true says that the last request is
// asked again (after a drag or a rejected answer); preview: the rubber band's shapes, for a
// request with a rubber band.
inline constexpr char kAsk[] = "ask";
// The last answer was refused; the request is asked again. problem: why, in the answers
// file's words (the journal's); shown: why, in the page's words.
inline constexpr char kReject[] = "reject";
// The last answer, a relative or polar point, was taken as this absolute one, which the record
// keeps in its place. line: "point X,Y".
inline constexpr char kResolved[] = "resolved";
// A command or menu item ended. command: as in kStarted; for a menu item's host command
// script also script: true and changed: whether it changed the drawing or the colour of new
// entities.
inline constexpr char kDone[] = "done";
// A run or script that could not begin. text: why.
inline constexpr char kError[] = "error";
// The answer to kExport and kSaveCallback. id: the request's; ok; problem: why not ("" when ok).
inline constexpr char kExported[] = "exported";
// The colour and layer of new entities, when they changed (and once before kReady). color,
// layer.
inline constexpr char kSettings[] = "settings";
// Screen drawing of a plug-in (ads_gdi_*), shown over the view until its next redraw. item: a
// box {shape: "bar", corners: [x1, y1, x2, y2], color} or a text {shape: "text", at: [x, y]
// (its top-left corner), text, height, color}, in pixels of the drawing area from its top-left
// corner.
inline constexpr char kScreen[] = "screen";
// The plug-in zoomed the view (ads_zoomscale). factor: what the drawing's shown size is
// multiplied by, about the middle of the view.
inline constexpr char kZoom[] = "zoom";

}  // namespace to_server

// The server to the pages.
namespace to_page {

// The whole state, first on every stream and after a page fell behind. state: as in kState;
// colors, entities: [entity], blocks: {name: block}, journal: [line], menus: [menu], request:
// the request that waits, or null.
inline constexpr char kSnapshot[] = "snapshot";
// The session's state changed. state: {alive, ready, running: the command that runs ("" for
// none), plugins, host_commands and host_command_texts: as kReady gives them, settings: as
// kSettings gives them, ended: as in kEnded, or null, commands: how many commands the record
// holds, controller: the id of the page in control}.
inline constexpr char kState[] = "state";
// A new child was started. restore: whether it replays the session so far (the journal stays).
inline constexpr char kReset[] = "reset";
// A journal line, as the child sent it (to_server::kJournal), or the host's own note. line.
inline constexpr char kJournal[] = "journal";
// The drawing changed, as the child sent it (to_server::kDrawing). changed, erased, blocks.
inline constexpr char kDrawing[] = "drawing";
// A tool menu was loaded, as the child sent it (to_server::kMenu). menu.
inline constexpr char kMenu[] = "menu";
// A request waits: a new one, or the last one again after the plug-in refused its answer.
// request: as in to_server::kAsk.
inline constexpr char kRequest[] = "request";
// The request was answered. line: the answer.
inline constexpr char kAnswered[] = "answered";
// What the rubber band shows. shapes; move: the number of the page's pointer move it answers,
// when one did.
inline constexpr char kPreview[] = "preview";
// The plug-in refused an answer. problem, shown: as in to_server::kReject.
inline constexpr char kReject[] = "reject";
// The colour and layer of new entities changed, as the child sent it (to_server::kSettings).
inline constexpr char kSettings[] = "settings";
// Screen drawing, as the child sent it (to_server::kScreen). item.
inline constexpr char kScreen[] = "screen";
// The plug-in zoomed the view, as the child sent it (to_server::kZoom). factor.
inline constexpr char kZoom[] = "zoom";
// A message for the user. level: "info", "warning" or "error"; text.
inline constexpr char kNotice[] = "notice";
// The child ended. ended: {text: how, signal, status, command: what ran then, asked: whether
// it was asked to end, ready: whether it had loaded the plug-ins}; only text when it could not
// be started.
inline constexpr char kEnded[] = "ended";
// Another page controls the session, or none does. controller: its id, or "".
inline constexpr char kControl[] = "control";

}  // namespace to_page

// The events that pass on a child's message as it came must keep its kind.
constexpr bool SameKind(const char* a, const char* b) { return *a == *b && (*a == '\0' || SameKind(a + 1, b + 1)); }
static_assert(SameKind(to_page::kJournal, to_server::kJournal), "a journal line is passed on as it came");
static_assert(SameKind(to_page::kDrawing, to_server::kDrawing), "a drawing change is passed on as it came");
static_assert(SameKind(to_page::kMenu, to_server::kMenu), "a menu is passed on as it came");
static_assert(SameKind(to_page::kSettings, to_server::kSettings), "the settings are passed on as they came");
static_assert(SameKind(to_page::kScreen, to_server::kScreen), "screen drawing is passed on as it came");
static_assert(SameKind(to_page::kZoom, to_server::kZoom), "a zoom is passed on as it came");

}  // namespace hostsim::protocol
