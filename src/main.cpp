#include "app/Application.h"
#include "ui/Program.h"
#include "ui/ProgramEntry.h"

int main(int argc, char **argv)
{
    Application app(argc, argv);
    return ProgramEntry::run(app, [](const QString &executable) { return std::make_unique<Program>(executable); });
}
