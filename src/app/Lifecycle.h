#pragma once

class LifecycleSteps;

// The order of the program's start-up and shutdown.
class Lifecycle
{
public:
    // Brings the loggers up once the main window is on screen. An exception from
    // a step ends the sequence there; the stage and splash are settled anyway and
    // the exception goes on to the application's handler.
    static void RunStartup(LifecycleSteps &steps);

    // Stops every recording and lets the window close. Each step runs on its own:
    // a step that fails (an unwritable config.ini, a dead server) must neither
    // keep recordings from being closed nor keep the program from ending.
    // Returns the number of steps that failed.
    static int RunShutdown(LifecycleSteps &steps);
};
