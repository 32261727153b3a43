/*
 * Posts each load as a task to its TaskQueue. The task opens a short-lived connection, reads both
 * lists and returns a continuation that hands the result to done, unless the context object is
 * gone.
 */
#include "database/StationChoicesLoader.h"

#include "database/DatabaseError.h"
#include "database/TAppDB.h"
#include "database/TFIBDataQuery.h"

#include <QPointer>

StationChoicesLoader::StationChoicesLoader(QString configFile, TaskQueue::Mode mode)
    : m_configFile(std::move(configFile))
    , m_tasks(mode, "station lists")
{
}

void StationChoicesLoader::load(QObject *context, Done done)
{
    // A copy is captured, so the task holds no reference to the loader.
    const QString configFile = m_configFile;
    m_tasks.post([configFile, context = QPointer<QObject>(context), done = std::move(done)]() -> TaskQueue::Continuation {
        Result result;
        {
            // The scope closes the connection and removes it before the continuation is returned.
            TAppDB db;
            db.setConfigFile(configFile);
            db.setTimeouts(TAppDB::DefaultConnectTimeout, ReadSeconds);
            // A failed connect or a DatabaseError leaves result empty, and done receives nullopt.
            try {
                if (db.Connect()) {
                    const std::unique_ptr<TFIBDataQuery> query = db.QueryCreateNew();
                    result = StationChoices::read(*query);
                }
            } catch (const DatabaseError &) {
            }
        }
        return [context, done, result] {
            // The QPointer is null once the object has been destroyed, so done never runs for a
            // context that no longer exists.
            if (context)
                done(result);
        };
    });
}
