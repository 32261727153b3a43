/*
 * Lists the audio server's capture sources synchronously by running a private PulseAudio mainloop
 * until a chain of callbacks ends it. The Query struct is the shared state handed as userdata to
 * every callback. Once the context is ready, onContextState asks for server info. onServerInfo
 * records the default source name and only then requests the source list, so that name is known
 * when sources arrive. Each callback that ends the run goes through finish(), which stores the
 * outcome and quits the loop. A timer also calls finish() after queryTimeout, so an unanswering
 * server cannot hold list() forever.
 */
#include "CaptureSource.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/timeval.h>

namespace {

constexpr pa_usec_t queryTimeout = 5 * PA_USEC_PER_SEC;

struct Query
{
    pa_mainloop *loop = nullptr;
    QByteArray defaultSource;
    QList<CaptureSource> sources;
    // True only when the source list ended cleanly; every other way out leaves it false.
    bool complete = false;
};

void finish(Query *query, bool complete)
{
    query->complete = complete;
    // Quitting makes pa_mainloop_run in list() return.
    pa_mainloop_quit(query->loop, 0);
}

void onSource(pa_context *, const pa_source_info *info, int eol, void *userdata)
{
    auto *query = static_cast<Query *>(userdata);
    // A negative eol is an error and a positive one is the end of the list, so only a positive one
    // counts as complete.
    if (eol != 0) {
        finish(query, eol > 0);
        return;
    }
    CaptureSource source;
    source.name = QString::fromUtf8(info->name);
    source.description = QString::fromUtf8(info->description);
    source.isDefault = query->defaultSource == info->name;
    for (std::uint32_t i = 0; i < info->n_ports; ++i) {
        const pa_source_port_info *port = info->ports[i];
        // Falls back to the port's name when its description is null or empty.
        const bool described = port->description && *port->description;
        source.ports.append({QString::fromUtf8(described ? port->description : port->name),
                             port->available == PA_PORT_AVAILABLE_NO});
    }
    query->sources.append(source);
}

void onServerInfo(pa_context *context, const pa_server_info *info, void *userdata)
{
    auto *query = static_cast<Query *>(userdata);
    if (info && info->default_source_name)
        query->defaultSource = info->default_source_name;
    pa_operation *operation = pa_context_get_source_info_list(context, &onSource, query);
    // Without an operation no callback will come, so the query must end here.
    if (!operation)
        finish(query, false);
    else
        pa_operation_unref(operation);
}

void onContextState(pa_context *context, void *userdata)
{
    auto *query = static_cast<Query *>(userdata);
    // Intermediate states such as connecting are ignored; only ready, failed and terminated
    // matter.
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
        pa_operation *operation = pa_context_get_server_info(context, &onServerInfo, query);
        if (!operation)
            finish(query, false);
        else
            pa_operation_unref(operation);
        break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        finish(query, false);
        break;
    default:
        break;
    }
}

void onTimeout(pa_mainloop_api *, pa_time_event *, const timeval *, void *userdata)
{
    finish(static_cast<Query *>(userdata), false);
}

} // namespace

std::optional<QList<CaptureSource>> CaptureSource::list()
{
    Query query;
    query.loop = pa_mainloop_new();
    pa_mainloop_api *api = pa_mainloop_get_api(query.loop);
    timeval deadline;
    pa_timeval_add(pa_gettimeofday(&deadline), queryTimeout);
    api->time_new(api, &deadline, &onTimeout, &query);

    pa_context *context = pa_context_new(api, "Airvault");
    pa_context_set_state_callback(context, &onContextState, &query);
    // If connecting fails the loop never runs, complete stays false, and the result is nothing.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) >= 0)
        pa_mainloop_run(query.loop, nullptr);
    // Cleared first so the state changes caused by disconnecting do not reach onContextState while
    // the query is torn down.
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(query.loop);

    // A failed or timed-out query gives nothing, while a server with no sources gives an empty
    // list.
    if (!query.complete)
        return std::nullopt;
    return query.sources;
}
