#pragma once

#include "JobHandle.h"
#include "UploadJob.h"

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

// One folder of job files named "upload<N>.xml". Every operation runs under
// the spool's own lock; files are replaced atomically and readable by the
// service's account only.
class JobSpool {
public:
    explicit JobSpool(QString folder);
    virtual ~JobSpool() = default;
    JobSpool(const JobSpool&) = delete;
    JobSpool& operator=(const JobSpool&) = delete;

    // Appends a handle for every job file, in the folder's listing order. A
    // folder that cannot be listed ends the program with status 0, so that
    // the next connection starts it afresh.
    virtual void getCurrentJobs(std::vector<std::unique_ptr<JobHandle>>& jobs);
    virtual bool removeJob(JobHandle& handle);
    // Rewrites the job's own file; a job without a file is not written.
    virtual bool updateJob(JobHandle& handle);
    // Brings a job of an older version up to "2.0.0", one step per call.
    virtual void upgradeJob(JobHandle& handle);

    bool updateJob(UploadJob& job);
    // Writes the job into a new file of this folder; the job's own path stays as it was.
    bool addJob(JobHandle& handle);
    bool addJob(UploadJob& job);

    const QString& folder() const { return m_folder; }

private:
    bool updateJobLocked(UploadJob& job);
    void upgradeToFirstVersion(JobHandle& handle);

    QString m_folder;
    std::mutex m_mutex;
};
