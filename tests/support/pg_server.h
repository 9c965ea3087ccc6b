// A throwaway PostgreSQL server for a test: started by tests/support/pgtemp.sh in a fresh
// temporary folder, stopped and removed with everything in it when the object goes.
#pragma once

#include <string>

class TempPostgres {
  public:
    // Starts the server; ok() tells whether it runs, error() why not.
    TempPostgres();
    ~TempPostgres();
    TempPostgres(const TempPostgres &) = delete;
    TempPostgres &operator=(const TempPostgres &) = delete;

    bool ok() const { return !dsn_.empty(); }
    const std::string &error() const { return error_; }
    // The connection text: "host=<folder> port=5432 user=postgres dbname=postgres".
    const std::string &dsn() const { return dsn_; }
    // The folder holding the socket, the cluster and the server's log.
    const std::string &dir() const { return dir_; }

  private:
    std::string dir_, dsn_, error_;
};
