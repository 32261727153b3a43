#pragma once

// What a logger is doing, as the engine sees it. A logger that is meant to
// record but cannot is in a state of its own, never shown as recording.
enum class LoggerState {
    Idle,          // not capturing: inactive, or its capture was never started or was stopped
    Capturing,     // capturing and metering, no recording wanted
    Encoding,      // recording into a file
    EncoderFailed, // a recording is wanted but no encoder runs; a new start is due
    SourceLost,    // its source or the audio server went away; reconnecting
};
