-- Station database of Airvault: the tables the program reads and writes, the
-- four logger rows it needs, and a few sample programme types and regions.
--
-- Load it into a database of your choice; the script names none:
--   mariadb -e 'CREATE DATABASE IF NOT EXISTS airvault CHARACTER SET utf8mb4'
--   mariadb airvault < sql/airvault.sql
-- and set Database=airvault in section [Connection] of config.ini.
--
-- Loading it again keeps what is there: tables are created when missing and
-- rows with a fixed id are inserted only when absent. The program itself
-- creates no table and no logger row.

SET NAMES utf8mb4;

-- Programme types; a logger's logo follows its type id (1 to 4, others share one).
CREATE TABLE IF NOT EXISTS station_types (
    id          INT UNSIGNED NOT NULL AUTO_INCREMENT,
    type_name   VARCHAR(100) NOT NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS station_regions (
    id          INT UNSIGNED NOT NULL AUTO_INCREMENT,
    region_name VARCHAR(100) NOT NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- One row per logger, id = logger number 1 to 4. Type and region 0 mean that
-- no identity is assigned yet; the program then asks the operator for one.
CREATE TABLE IF NOT EXISTS station_settings (
    id          INT UNSIGNED NOT NULL,
    type_id     INT UNSIGNED NOT NULL DEFAULT 0,
    region_id   INT UNSIGNED NOT NULL DEFAULT 0,
    last_log    DATETIME NULL,
    updated_at  DATETIME NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- One row per recorded file. The program inserts rows by position, so the
-- order of these eight columns is fixed. A row is found again by its start
-- time and logger number, hence the index.
CREATE TABLE IF NOT EXISTS station_logs (
    id          BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
    station_id  INT UNSIGNED NOT NULL,              -- logger number, station_settings.id
    start_at    DATETIME NOT NULL,
    filename    TEXT NOT NULL,                      -- relative to the logger's record folder
    encoder     VARCHAR(16) NOT NULL,               -- mp3 or aac
    duration    INT UNSIGNED NOT NULL DEFAULT 0,    -- seconds recorded so far
    reviewed    VARCHAR(16) NOT NULL DEFAULT '0',   -- '0' when the row is made
    archived    VARCHAR(16) NOT NULL DEFAULT '0',   -- '0' when the row is made
    PRIMARY KEY (id),
    KEY station_logs_start (start_at, station_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

INSERT IGNORE INTO station_settings (id, type_id, region_id) VALUES
    (1, 0, 0),
    (2, 0, 0),
    (3, 0, 0),
    (4, 0, 0);

INSERT IGNORE INTO station_types (id, type_name) VALUES
    (1, 'Pro 1'),
    (2, 'Pro 2'),
    (3, 'Pro 3'),
    (4, 'Pro 4');

INSERT IGNORE INTO station_regions (id, region_name) VALUES
    (1, 'Jakarta'),
    (2, 'Bandung'),
    (3, 'Surabaya'),
    (4, 'Yogyakarta'),
    (5, 'Semarang'),
    (6, 'Medan'),
    (7, 'Makassar');
