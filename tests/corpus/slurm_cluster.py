"""A throwaway one-node Slurm cluster on this machine, for tests and benchmarks."""
import os
import pwd
import signal
import socket
import subprocess
import time


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# --- the cluster --------------------------------------------------------------------------

def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Cluster:
    """slurmctld and slurmd on this machine, with a config, state and spool of their own under
    `folder`, started in the foreground and stopped by their process ids."""

    def __init__(self, folder):
        self.folder = folder
        self.config = os.path.join(folder, "slurm.conf")
        self.daemons = []
        node = subprocess.run(["slurmd", "-C"], capture_output=True, text=True, check=True).stdout.splitlines()[0]
        self.node = node.split()[0].split("=", 1)[1]
        # The daemons run as whoever runs the test, and so do the jobs.
        user = pwd.getpwuid(os.getuid()).pw_name
        for sub in ("state", "spool"):
            os.makedirs(os.path.join(folder, sub))
        with open(self.config, "w") as config:
            config.write("\n".join([
                "ClusterName=tonvextest",
                "SlurmctldHost=%s(127.0.0.1)" % self.node,
                "SlurmctldPort=%d" % free_port(),
                "SlurmdPort=%d" % free_port(),
                "SlurmUser=%s" % user,
                "SlurmdUser=%s" % user,
                "AuthType=auth/none",
                "CredType=cred/none",
                "StateSaveLocation=%s/state" % folder,
                "SlurmdSpoolDir=%s/spool" % folder,
                "SlurmctldPidFile=%s/slurmctld.pid" % folder,
                "SlurmdPidFile=%s/slurmd.pid" % folder,
                "SlurmctldLogFile=%s/slurmctld.log" % folder,
                "SlurmdLogFile=%s/slurmd.log" % folder,
                "ProctrackType=proctrack/linuxproc",
                "TaskPlugin=task/none",
                "SelectType=select/cons_tres",
                "SelectTypeParameters=CR_CPU",
                "ReturnToService=2",
                "MpiDefault=none",
                "JobAcctGatherType=jobacct_gather/none",
                "AccountingStorageType=accounting_storage/none",
                "MailProg=/bin/true",
                "KillWait=5",
                node + " NodeAddr=127.0.0.1 State=UNKNOWN",
                "PartitionName=test Nodes=%s Default=YES MaxTime=INFINITE State=UP" % self.node,
            ]) + "\n")
        self.environment = dict(os.environ, SLURM_CONF=self.config)

    def start(self):
        # setpriv --pdeathsig: the daemons end with the test even when it is killed outright.
        for daemon in (["slurmctld", "-D", "-i"], ["slurmd", "-D"]):
            log = open(os.path.join(self.folder, daemon[0] + ".out"), "wb")
            self.daemons.append(subprocess.Popen(["setpriv", "--pdeathsig", "TERM"] + daemon, env=self.environment,
                                                 stdout=log, stderr=subprocess.STDOUT))
            log.close()
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            for daemon in self.daemons:
                check(daemon.poll() is None, "%s ended: %s" % (daemon.args[3], self.logs()))
            state = self.run(["sinfo", "-h", "-o", "%t"], check=False).stdout.strip()
            if state == "idle":
                return
            time.sleep(0.2)
        raise Failure("the node never became idle: " + self.logs())

    def logs(self):
        text = ""
        for name in ("slurmctld.log", "slurmd.log", "slurmctld.out", "slurmd.out"):
            path = os.path.join(self.folder, name)
            if os.path.exists(path):
                text += "\n--- %s\n%s" % (name, open(path, errors="replace").read()[-3000:])
        return text

    def run(self, command, check=True, extra=None):
        environment = dict(self.environment, **(extra or {}))
        # A client waiting for a job ends with the test too.
        result = subprocess.run(["setpriv", "--pdeathsig", "KILL"] + command, capture_output=True, text=True, env=environment, timeout=600)
        if check and result.returncode != 0:
            raise Failure("%s: status %d: %s%s" % (" ".join(command), result.returncode, result.stderr, self.logs()))
        return result

    def job_running(self, job):
        return self.run(["squeue", "-h", "-j", job, "-o", "%T"], check=False).stdout.strip() != ""

    def submit_and_wait(self, arguments, extra=None):
        """sbatch, then the job's end: squeue a few times a second (sbatch --wait looks ever more
        seldom, up to half a minute apart). Returns the job's id."""
        job = self.run(["sbatch", "--parsable"] + arguments, extra=extra).stdout.strip().split(";")[0]
        while self.job_running(job):
            time.sleep(0.1)
        return job

    def processes_of_the_cluster(self, job=None):
        """The processes that carry this cluster's SLURM_CONF (its daemons' step daemons and the
        jobs' programs), whoever started them; with `job`, that array job's alone."""
        marks = [("SLURM_CONF=" + self.config).encode()]
        if job:
            marks.append(("SLURM_ARRAY_JOB_ID=" + job).encode())
        found = []
        for name in os.listdir("/proc"):
            if not name.isdigit() or int(name) == os.getpid():
                continue
            try:
                with open("/proc/%s/environ" % name, "rb") as environ:
                    variables = environ.read().split(b"\0")
            except OSError:
                continue
            if all(mark in variables for mark in marks):
                found.append(int(name))
        return found

    def stop(self):
        if self.daemons and all(daemon.poll() is None for daemon in self.daemons):
            self.run(["scancel", "--full", "--signal=KILL", "--user=%s" % pwd.getpwuid(os.getuid()).pw_name], check=False)
        for daemon in reversed(self.daemons):
            if daemon.poll() is None:
                daemon.terminate()
            try:
                daemon.wait(timeout=20)
            except subprocess.TimeoutExpired:
                daemon.kill()
                daemon.wait()
        # Step daemons outlive slurmd until their job ends: they go too.
        for pid in self.processes_of_the_cluster():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
